// MD5 (RFC 1321) over bytes, at once or incrementally, and the digest's
// 32-digit upper-case text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

struct MdaContext {
    uint32_t a, b, c, d;
    uint32_t countLow, countHigh;  // bits processed so far
    uint8_t block[64];
};

constexpr size_t kDigestBytes = 16;
constexpr size_t kDigestTextChars = 33;  // 32 digits and the NUL

void mdaInit(MdaContext* context);
void mdaUpdate(MdaContext* context, const void* bytes, uint32_t count);
// With a destination: writes the digest, then zero-fills the whole context;
// without one: zero-fills the count and the block buffer only.
void mdaFinal(MdaContext* context, uint8_t* digest);
void mdaGenerate(const void* bytes, uint32_t count, uint8_t* digest);

// "%02X" of every digest byte in order.
void DigestText(const uint8_t* digest, char16_t* text /* kDigestTextChars */);

}  // namespace kel
