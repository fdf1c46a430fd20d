// MD5 updates split at the fuzzer's points equal one update.
#include <cstring>

#include "codec/md5.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    const size_t first = in.Byte(), second = in.Byte() * 3u;
    const uint8_t* bytes = in.Rest();
    const size_t n = in.RestSize();

    uint8_t whole[kel::kDigestBytes], split[kel::kDigestBytes];
    kel::mdaGenerate(bytes, static_cast<uint32_t>(n), whole);
    kel::MdaContext context;
    kel::mdaInit(&context);
    const size_t a = first < n ? first : n;
    const size_t b = a + second < n ? a + second : n;
    kel::mdaUpdate(&context, bytes, static_cast<uint32_t>(a));
    kel::mdaUpdate(&context, bytes + a, static_cast<uint32_t>(b - a));
    kel::mdaUpdate(&context, bytes + b, static_cast<uint32_t>(n - b));
    kel::mdaFinal(&context, split);
    kelfuzz::Check(std::memcmp(whole, split, sizeof whole) == 0, "split updates equal one update");
    return 0;
}
