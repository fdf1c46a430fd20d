#include "codec/base64.h"

#include "runtime/windows_values.h"

namespace kel {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kForeign = 0xFF;
constexpr uint64_t kMaxText = 0xFFFFFFFFu;

struct DecodeTable {
    uint8_t value[256];
    constexpr DecodeTable() : value() {
        for (unsigned k = 0; k < 256; ++k) value[k] = kForeign;
        for (unsigned k = 0; k < 64; ++k) value[static_cast<unsigned char>(kAlphabet[k])] = static_cast<uint8_t>(k);
    }
};
constexpr DecodeTable kDecode;

// Writes 4 characters per 3 bytes of the source, high 6 bits first, and
// the padding of the last group.
template <typename Byte, typename Out>
void Encode(Byte byteAt, size_t count, Out* text) {
    size_t k = 0;
    for (; k + 3 <= count; k += 3) {
        uint32_t group = static_cast<uint32_t>(byteAt(k)) << 16 | static_cast<uint32_t>(byteAt(k + 1)) << 8 |
                         byteAt(k + 2);
        text[0] = static_cast<Out>(kAlphabet[group >> 18]);
        text[1] = static_cast<Out>(kAlphabet[(group >> 12) & 0x3F]);
        text[2] = static_cast<Out>(kAlphabet[(group >> 6) & 0x3F]);
        text[3] = static_cast<Out>(kAlphabet[group & 0x3F]);
        text += 4;
    }
    size_t rest = count - k;
    if (rest != 0) {
        uint32_t group = static_cast<uint32_t>(byteAt(k)) << 16;
        if (rest == 2) group |= static_cast<uint32_t>(byteAt(k + 1)) << 8;
        text[0] = static_cast<Out>(kAlphabet[group >> 18]);
        text[1] = static_cast<Out>(kAlphabet[(group >> 12) & 0x3F]);
        text[2] = static_cast<Out>(rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
        text[3] = static_cast<Out>('=');
        text += 4;
    }
    *text = 0;
}

template <typename Char>
inline uint8_t ValueOf(Char c) {
    const auto code = static_cast<uint32_t>(c);
    return code < 256 ? kDecode.value[code] : kForeign;
}

// Decodes the text; with a null destination it only counts. Returns the
// status of the text (0 or 87) and the number of bytes in *produced.
template <typename Char>
uint32_t Decode(const Char* text, uint8_t* out, size_t* produced) {
    size_t n = 0;
    uint32_t group = 0;
    unsigned pending = 0;
    bool padded = false;
    for (;;) {
        // Whole groups of four alphabet characters, the common case; NUL and
        // "=" are foreign, so the look-ahead stops at them.
        while (pending == 0) {
            const uint32_t v0 = ValueOf(text[0]);
            if (v0 == kForeign) break;
            const uint32_t v1 = ValueOf(text[1]);
            if (v1 == kForeign) break;
            const uint32_t v2 = ValueOf(text[2]);
            if (v2 == kForeign) break;
            const uint32_t v3 = ValueOf(text[3]);
            if (v3 == kForeign) break;
            const uint32_t whole = v0 << 18 | v1 << 12 | v2 << 6 | v3;
            if (out) {
                out[n] = static_cast<uint8_t>(whole >> 16);
                out[n + 1] = static_cast<uint8_t>(whole >> 8);
                out[n + 2] = static_cast<uint8_t>(whole);
            }
            n += 3;
            text += 4;
        }
        const auto c = static_cast<uint32_t>(*text);
        if (c == 0) break;
        ++text;
        if (c == '=') {
            padded = true;
            break;
        }
        const uint8_t v = ValueOf(c);
        if (v == kForeign) continue;
        group = group << 6 | v;
        if (++pending == 4) {
            if (out) {
                out[n] = static_cast<uint8_t>(group >> 16);
                out[n + 1] = static_cast<uint8_t>(group >> 8);
                out[n + 2] = static_cast<uint8_t>(group);
            }
            n += 3;
            pending = 0;
            group = 0;
        }
    }
    uint32_t status = kErrorSuccess;
    if (pending == 1 || (pending != 0 && !padded)) {
        status = kErrorInvalidParameter;  // the bits of the unfinished group are dropped
    } else if (pending == 2) {
        if (out) out[n] = static_cast<uint8_t>(group >> 4);
        n += 1;
    } else if (pending == 3) {
        if (out) {
            out[n] = static_cast<uint8_t>(group >> 10);
            out[n + 1] = static_cast<uint8_t>(group >> 2);
        }
        n += 2;
    }
    *produced = n;
    return status;
}

template <typename Char>
size_t Length(const Char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

template <typename Char>
uint32_t DecodeInto(const Char* text, uint8_t* destination, uint32_t* length) {
    if (!text || !length || (!destination && *length != 0)) return kErrorInvalidParameter;
    size_t produced = 0;
    uint32_t status;
    if (*length < Length(text)) {
        // A destination shorter than the text may be too short for the
        // bytes: count them first and copy nothing when they do not fit.
        status = Decode(text, static_cast<uint8_t*>(nullptr), &produced);
        if (produced > *length) {
            *length = static_cast<uint32_t>(produced);
            return kErrorInsufficientBuffer;
        }
    }
    status = Decode(text, destination, &produced);
    *length = static_cast<uint32_t>(produced);
    return status;
}

}  // namespace

uint32_t b64Encode(const uint8_t* bytes, uint32_t count, char* text, uint32_t* capacity) {
    if (!bytes || count == 0 || !text || !capacity || *capacity == 0) return kErrorInvalidParameter;
    const uint64_t textLength = 4 * ((static_cast<uint64_t>(count) + 2) / 3);
    if (textLength >= kMaxText) return kErrorNotEnoughMemory;  // no buffer holds a text this long
    if (*capacity > textLength) {
        Encode([bytes](size_t k) { return bytes[k]; }, count, text);
        *capacity = static_cast<uint32_t>(textLength);
        return kErrorSuccess;
    }
    *capacity = static_cast<uint32_t>(textLength);
    return kErrorInsufficientBuffer;
}

uint32_t b64Decode(const char* text, uint8_t* destination, uint32_t* length) {
    return DecodeInto(text, destination, length);
}

uint32_t b64DecodeWide(const char16_t* text, uint8_t* destination, uint32_t* length) {
    return DecodeInto(text, destination, length);
}

void b64EncodeUtf16Le(const char16_t* value, size_t chars, char16_t* text) {
    Encode(
        [value](size_t k) {
            const char16_t c = value[k / 2];
            return static_cast<uint8_t>(k % 2 == 0 ? c & 0xFF : c >> 8);
        },
        2 * chars, text);
}

}  // namespace kel
