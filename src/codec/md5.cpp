#include "codec/md5.h"

#include <cstring>

namespace kel {

namespace {

constexpr uint32_t kInitA = 0x67452301u;
constexpr uint32_t kInitB = 0xEFCDAB89u;
constexpr uint32_t kInitC = 0x98BADCFEu;
constexpr uint32_t kInitD = 0x10325476u;
constexpr size_t kBlockBytes = 64;
constexpr size_t kLengthOffset = 56;  // where the bit count starts in the last block

inline uint32_t Rotl(uint32_t x, unsigned s) { return (x << s) | (x >> (32 - s)); }

// A sum kept as written: GCC moves a loop-carried term to a sum's end, onto the chain.
inline uint32_t Grouped(uint32_t sum) {
#if defined(__has_builtin)
#if __has_builtin(__builtin_assoc_barrier)
    return __builtin_assoc_barrier(sum);
#endif
#endif
    return sum;
}

// One load per word; compilers turn this shape into a single little-endian move.
inline uint32_t LoadLe(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreLe(uint32_t v, uint8_t* p) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The message word and the constant go in first: they are ready long before
// b, which ends the previous step, so only the round function and the
// rotation stay on the chain.
#define KEL_MD5_F(a, b, c, d, x, t, s)      \
    a += (x) + (t);                         \
    a += (d) ^ ((b) & ((c) ^ (d)));         \
    a = Rotl(a, s) + (b);
// (b & d) and (c & ~d) never share a bit, so "+" stands for "|" and the
// term without b is added early.
#define KEL_MD5_G(a, b, c, d, x, t, s)      \
    a += (x) + (t) + ((c) & ~(d));          \
    a += (b) & (d);                         \
    a = Rotl(a, s) + (b);
#define KEL_MD5_H(a, b, c, d, x, t, s)      \
    a += (x) + (t);                         \
    a += (b) ^ (c) ^ (d);                   \
    a = Rotl(a, s) + (b);
#define KEL_MD5_I(a, b, c, d, x, t, s)      \
    a += (x) + (t);                         \
    a += (c) ^ ((b) | ~(d));                \
    a = Rotl(a, s) + (b);

// The RFC 1321 compression over `blocks` consecutive 64-byte blocks.
void Compress(MdaContext* context, const uint8_t* data, size_t blocks) {
    uint32_t a = context->a, b = context->b, c = context->c, d = context->d;
    for (; blocks != 0; --blocks, data += kBlockBytes) {
        const uint32_t x0 = LoadLe(data + 0), x1 = LoadLe(data + 4), x2 = LoadLe(data + 8),
                       x3 = LoadLe(data + 12), x4 = LoadLe(data + 16), x5 = LoadLe(data + 20),
                       x6 = LoadLe(data + 24), x7 = LoadLe(data + 28), x8 = LoadLe(data + 32),
                       x9 = LoadLe(data + 36), x10 = LoadLe(data + 40), x11 = LoadLe(data + 44),
                       x12 = LoadLe(data + 48), x13 = LoadLe(data + 52), x14 = LoadLe(data + 56),
                       x15 = LoadLe(data + 60);
        const uint32_t sa = a, sb = b, sc = c, sd = d;

        KEL_MD5_F(a, b, c, d, x0, 0xd76aa478u, 7)
        KEL_MD5_F(d, a, b, c, x1, 0xe8c7b756u, 12)
        KEL_MD5_F(c, d, a, b, x2, 0x242070dbu, 17)
        KEL_MD5_F(b, c, d, a, x3, 0xc1bdceeeu, 22)
        KEL_MD5_F(a, b, c, d, x4, 0xf57c0fafu, 7)
        KEL_MD5_F(d, a, b, c, x5, 0x4787c62au, 12)
        KEL_MD5_F(c, d, a, b, x6, 0xa8304613u, 17)
        KEL_MD5_F(b, c, d, a, x7, 0xfd469501u, 22)
        KEL_MD5_F(a, b, c, d, x8, 0x698098d8u, 7)
        KEL_MD5_F(d, a, b, c, x9, 0x8b44f7afu, 12)
        KEL_MD5_F(c, d, a, b, x10, 0xffff5bb1u, 17)
        KEL_MD5_F(b, c, d, a, x11, 0x895cd7beu, 22)
        KEL_MD5_F(a, b, c, d, x12, 0x6b901122u, 7)
        KEL_MD5_F(d, a, b, c, x13, 0xfd987193u, 12)
        KEL_MD5_F(c, d, a, b, x14, 0xa679438eu, 17)
        KEL_MD5_F(b, c, d, a, x15, 0x49b40821u, 22)

        KEL_MD5_G(a, b, c, d, x1, 0xf61e2562u, 5)
        KEL_MD5_G(d, a, b, c, x6, 0xc040b340u, 9)
        KEL_MD5_G(c, d, a, b, x11, 0x265e5a51u, 14)
        KEL_MD5_G(b, c, d, a, x0, 0xe9b6c7aau, 20)
        KEL_MD5_G(a, b, c, d, x5, 0xd62f105du, 5)
        KEL_MD5_G(d, a, b, c, x10, 0x02441453u, 9)
        KEL_MD5_G(c, d, a, b, x15, 0xd8a1e681u, 14)
        KEL_MD5_G(b, c, d, a, x4, 0xe7d3fbc8u, 20)
        KEL_MD5_G(a, b, c, d, x9, 0x21e1cde6u, 5)
        KEL_MD5_G(d, a, b, c, x14, 0xc33707d6u, 9)
        KEL_MD5_G(c, d, a, b, x3, 0xf4d50d87u, 14)
        KEL_MD5_G(b, c, d, a, x8, 0x455a14edu, 20)
        KEL_MD5_G(a, b, c, d, x13, 0xa9e3e905u, 5)
        KEL_MD5_G(d, a, b, c, x2, 0xfcefa3f8u, 9)
        KEL_MD5_G(c, d, a, b, x7, 0x676f02d9u, 14)
        KEL_MD5_G(b, c, d, a, x12, 0x8d2a4c8au, 20)

        KEL_MD5_H(a, b, c, d, x5, 0xfffa3942u, 4)
        KEL_MD5_H(d, a, b, c, x8, 0x8771f681u, 11)
        KEL_MD5_H(c, d, a, b, x11, 0x6d9d6122u, 16)
        KEL_MD5_H(b, c, d, a, x14, 0xfde5380cu, 23)
        KEL_MD5_H(a, b, c, d, x1, 0xa4beea44u, 4)
        KEL_MD5_H(d, a, b, c, x4, 0x4bdecfa9u, 11)
        KEL_MD5_H(c, d, a, b, x7, 0xf6bb4b60u, 16)
        KEL_MD5_H(b, c, d, a, x10, 0xbebfbc70u, 23)
        KEL_MD5_H(a, b, c, d, x13, 0x289b7ec6u, 4)
        KEL_MD5_H(d, a, b, c, x0, 0xeaa127fau, 11)
        KEL_MD5_H(c, d, a, b, x3, 0xd4ef3085u, 16)
        KEL_MD5_H(b, c, d, a, x6, 0x04881d05u, 23)
        KEL_MD5_H(a, b, c, d, x9, 0xd9d4d039u, 4)
        KEL_MD5_H(d, a, b, c, x12, 0xe6db99e5u, 11)
        KEL_MD5_H(c, d, a, b, x15, 0x1fa27cf8u, 16)
        KEL_MD5_H(b, c, d, a, x2, 0xc4ac5665u, 23)

        KEL_MD5_I(a, b, c, d, x0, 0xf4292244u, 6)
        KEL_MD5_I(d, a, b, c, x7, 0x432aff97u, 10)
        KEL_MD5_I(c, d, a, b, x14, 0xab9423a7u, 15)
        KEL_MD5_I(b, c, d, a, x5, 0xfc93a039u, 21)
        KEL_MD5_I(a, b, c, d, x12, 0x655b59c3u, 6)
        KEL_MD5_I(d, a, b, c, x3, 0x8f0ccc92u, 10)
        KEL_MD5_I(c, d, a, b, x10, 0xffeff47du, 15)
        KEL_MD5_I(b, c, d, a, x1, 0x85845dd1u, 21)
        KEL_MD5_I(a, b, c, d, x8, 0x6fa87e4fu, 6)
        KEL_MD5_I(d, a, b, c, x15, 0xfe2ce6e0u, 10)
        KEL_MD5_I(c, d, a, b, x6, 0xa3014314u, 15)
        KEL_MD5_I(b, c, d, a, x13, 0x4e0811a1u, 21)
        KEL_MD5_I(a, b, c, d, x4, 0xf7537e82u, 6)
        KEL_MD5_I(d, a, b, c, x11, 0xbd3af235u, 10)
        KEL_MD5_I(c, d, a, b, x2, 0x2ad7d2bbu, 15)
        // The last step takes b's feed-forward in with c, so the block ends on the rotation and one add.
        b += x9 + 0xeb86d391u;
        b += d ^ (c | ~a);
        b = Rotl(b, 21) + Grouped(c + sb);

        a += sa;
        c += sc;
        d += sd;
    }
    context->a = a;
    context->b = b;
    context->c = c;
    context->d = d;
}

#undef KEL_MD5_F
#undef KEL_MD5_G
#undef KEL_MD5_H
#undef KEL_MD5_I

}  // namespace

void mdaInit(MdaContext* context) {
    context->a = kInitA;
    context->b = kInitB;
    context->c = kInitC;
    context->d = kInitD;
    context->countLow = 0;
    context->countHigh = 0;
}

void mdaUpdate(MdaContext* context, const void* bytes, uint32_t count) {
    if (count == 0) return;
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    size_t fill = (context->countLow >> 3) & (kBlockBytes - 1);

    const uint32_t bitsLow = count << 3;
    context->countLow += bitsLow;
    if (context->countLow < bitsLow) ++context->countHigh;
    context->countHigh += count >> 29;

    size_t left = count;
    if (fill != 0) {
        size_t take = kBlockBytes - fill;
        if (left < take) {
            std::memcpy(context->block + fill, input, left);
            return;
        }
        std::memcpy(context->block + fill, input, take);
        Compress(context, context->block, 1);
        input += take;
        left -= take;
    }
    // Whole blocks straight from the caller's data; only the tail is copied.
    size_t blocks = left / kBlockBytes;
    if (blocks != 0) {
        Compress(context, input, blocks);
        input += blocks * kBlockBytes;
        left -= blocks * kBlockBytes;
    }
    if (left != 0) std::memcpy(context->block, input, left);
}

void mdaFinal(MdaContext* context, uint8_t* digest) {
    uint8_t length[8];
    StoreLe(context->countLow, length);
    StoreLe(context->countHigh, length + 4);

    const size_t fill = (context->countLow >> 3) & (kBlockBytes - 1);
    const size_t pad = fill < kLengthOffset ? kLengthOffset - fill : kBlockBytes + kLengthOffset - fill;
    uint8_t padding[kBlockBytes] = {0x80};
    mdaUpdate(context, padding, static_cast<uint32_t>(pad));
    mdaUpdate(context, length, sizeof length);

    if (digest) {
        StoreLe(context->a, digest);
        StoreLe(context->b, digest + 4);
        StoreLe(context->c, digest + 8);
        StoreLe(context->d, digest + 12);
        std::memset(context, 0, sizeof *context);
    } else {
        context->countLow = 0;
        context->countHigh = 0;
        std::memset(context->block, 0, sizeof context->block);
    }
}

void mdaGenerate(const void* bytes, uint32_t count, uint8_t* digest) {
    MdaContext context;
    mdaInit(&context);
    mdaUpdate(&context, bytes, count);
    mdaFinal(&context, digest);
}

void DigestText(const uint8_t* digest, char16_t* text) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    for (size_t k = 0; k < kDigestBytes; ++k) {
        text[2 * k] = kHex[digest[k] >> 4];
        text[2 * k + 1] = kHex[digest[k] & 0x0F];
    }
    text[2 * kDigestBytes] = 0;
}

}  // namespace kel
