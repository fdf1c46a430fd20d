// MD5 and base64 throughput; MD5 is measured against OpenSSL's in the same
// run, over the same buffer, and against the clock.
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "codec/base64.h"
#include "codec/md5.h"

namespace {

constexpr size_t kMd5Bytes = 64u << 20;
constexpr size_t kBase64Bytes = 1u << 20;
constexpr int64_t kChainAdds = 1 << 22;  // about a millisecond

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

// One add after another, each needing the last: one add a cycle, so the
// chain's rate is the clock.
inline void ChainAdd(uint32_t& x) {
    x += 1;
    __asm__ volatile("" : "+r"(x));  // the next add cannot be merged into this one
}

double ChainSeconds() {
    uint32_t x = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t k = 0; k < kChainAdds; k += 8) {
        for (int step = 0; step < 8; ++step) ChainAdd(x);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(x);
    return elapsed.count();
}

// Times `digest` over the MD5 buffer; the clock chain runs right before each
// digest, so the "cycles_per_byte" counter sees the clock the digest ran at.
template <typename Digest>
void TimeDigest(benchmark::State& state, Digest digest) {
    const auto& data = Data(kMd5Bytes);
    double chain = 0, digests = 0;
    for (auto _ : state) {
        chain += ChainSeconds();
        const auto start = std::chrono::steady_clock::now();
        digest(data.data());
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        digests += elapsed.count();
    }
    const double bytes = static_cast<double>(state.iterations()) * kMd5Bytes;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["cycles_per_byte"] = static_cast<double>(kChainAdds) * state.iterations() / chain * digests / bytes;
}

void Md5Kel(benchmark::State& state) {
    uint8_t digest[kel::kDigestBytes];
    TimeDigest(state, [&](const uint8_t* data) {
        kel::mdaGenerate(data, static_cast<uint32_t>(kMd5Bytes), digest);
        benchmark::DoNotOptimize(digest);
    });
}

void Md5OpenSsl(benchmark::State& state) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    TimeDigest(state, [&](const uint8_t* data) {
        EVP_Digest(data, kMd5Bytes, digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    });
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

BENCHMARK(Md5Kel)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();
BENCHMARK(Md5OpenSsl)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();
BENCHMARK(Base64Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(Base64Decode)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
