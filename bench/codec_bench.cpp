// MD5 and base64 throughput; MD5 is measured against OpenSSL's in the same
// run, over the same buffer, and against the clock.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "codec/base64.h"
#include "codec/md5.h"

namespace {

constexpr size_t kMd5Bytes = 64u << 20;
constexpr size_t kBase64Bytes = 1u << 20;
constexpr int64_t kChainAdds = 1 << 24;

const std::vector<uint8_t>& Data(size_t n) {
    static std::vector<uint8_t> data;
    if (data.size() < n) {
        data.resize(n);
        uint32_t x = 1;
        for (auto& b : data) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(x >> 24);
        }
    }
    return data;
}

void Md5Kel(benchmark::State& state) {
    const auto& data = Data(kMd5Bytes);
    uint8_t digest[kel::kDigestBytes];
    for (auto _ : state) {
        kel::mdaGenerate(data.data(), static_cast<uint32_t>(kMd5Bytes), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMd5Bytes);
}

void Md5OpenSsl(benchmark::State& state) {
    const auto& data = Data(kMd5Bytes);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), kMd5Bytes, digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMd5Bytes);
}

// One add after another, each needing the last: one add a cycle, so its
// rate is the clock, and the MD5 rates read as cycles per byte.
inline void ChainAdd(uint32_t& x) {
    x += 1;
    __asm__ volatile("" : "+r"(x));  // the next add cannot be merged into this one
}

void ClockChain(benchmark::State& state) {
    uint32_t x = 0;
    for (auto _ : state) {
        for (int64_t k = 0; k < kChainAdds; k += 8) {
            for (int step = 0; step < 8; ++step) ChainAdd(x);
        }
    }
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(state.iterations() * kChainAdds);
}

void Base64Encode(benchmark::State& state) {
    const auto& data = Data(kBase64Bytes);
    std::vector<char> text(kel::Base64TextLength(kBase64Bytes) + 1);
    for (auto _ : state) {
        uint32_t capacity = static_cast<uint32_t>(text.size());
        benchmark::DoNotOptimize(kel::b64Encode(data.data(), kBase64Bytes, text.data(), &capacity));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBase64Bytes);
}

void Base64Decode(benchmark::State& state) {
    const auto& data = Data(kBase64Bytes);
    std::vector<char> text(kel::Base64TextLength(kBase64Bytes) + 1);
    uint32_t capacity = static_cast<uint32_t>(text.size());
    kel::b64Encode(data.data(), kBase64Bytes, text.data(), &capacity);
    std::vector<uint8_t> bytes(kBase64Bytes);
    for (auto _ : state) {
        uint32_t length = static_cast<uint32_t>(bytes.size());
        benchmark::DoNotOptimize(kel::b64Decode(text.data(), bytes.data(), &length));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBase64Bytes);
}

}  // namespace

BENCHMARK(Md5Kel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Md5OpenSsl)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ClockChain)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Base64Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(Base64Decode)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
