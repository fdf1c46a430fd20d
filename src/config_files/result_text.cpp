#include "config_files/result_text.h"

namespace kel {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';

// Appends decoded characters to the text, folding CR LF into LF; a CR held
// back until the next character shows whether an LF follows it.
class TextSink {
public:
    TextSink(char16_t* text, size_t cch) : text_(cch ? text : nullptr), room_(cch ? cch - 1 : 0) {}

    bool Full() const { return length_ >= room_; }

    // Adds one character (one or two units); false once the text is full.
    bool Add(const char16_t* units, size_t n) {
        if (pendingCr_) {
            pendingCr_ = false;
            if (!(n == 1 && units[0] == kLf) && !Put(&kCr, 1)) return false;
        }
        if (n == 1 && units[0] == kCr) {
            pendingCr_ = true;
            return !Full();
        }
        return Put(units, n);
    }

    size_t Finish() {
        if (pendingCr_) Put(&kCr, 1);
        pendingCr_ = false;
        if (text_) text_[length_] = 0;
        return length_;
    }

private:
    bool Put(const char16_t* units, size_t n) {
        // A surrogate pair is kept whole or not at all.
        if (length_ + n > room_) {
            room_ = length_;
            return false;
        }
        for (size_t k = 0; k < n; ++k) text_[length_++] = units[k];
        return true;
    }

    char16_t* text_;
    size_t room_;
    size_t length_ = 0;
    bool pendingCr_ = false;
};

void DecodeUtf16(const uint8_t* p, size_t count, TextSink& sink) {
    auto unitAt = [p](size_t k) { return static_cast<char16_t>(p[k] | (p[k + 1] << 8)); };
    for (size_t k = 0; k + 1 < count; k += 2) {
        char16_t units[2] = {unitAt(k), 0};
        size_t n = 1;
        // A surrogate pair is one character.
        if (units[0] >= 0xD800 && units[0] <= 0xDBFF && k + 3 < count) {
            char16_t low = unitAt(k + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) units[1] = low, n = 2, k += 2;
        }
        if (!sink.Add(units, n)) return;
    }
}

void DecodeUtf8(const uint8_t* p, size_t count, TextSink& sink) {
    size_t k = 0;
    while (k < count) {
        uint8_t lead = p[k];
        uint32_t code = kReplacement;
        size_t need = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            need = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            need = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            need = 3, code = lead & 0x07, least = 0x10000;
        }
        ++k;
        if (need > 0) {
            size_t got = 0;
            while (got < need && k < count && (p[k] & 0xC0) == 0x80) {
                code = (code << 6) | (p[k] & 0x3F);
                ++k, ++got;
            }
            // A cut or overlong sequence, a surrogate's code or one beyond
            // U+10FFFF stands for one replacement character.
            if (got < need || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                code = kReplacement;
            }
        } else if (lead >= 0x80) {
            code = kReplacement;
        }
        char16_t units[2];
        size_t n = 1;
        if (code >= 0x10000) {
            units[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            n = 2;
        } else {
            units[0] = static_cast<char16_t>(code);
        }
        if (!sink.Add(units, n)) return;
    }
}

}  // namespace

bool DecodeResultText(const uint8_t* bytes, size_t count, char16_t* text, size_t cch, size_t* length) {
    if (length) *length = 0;
    if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return false;
    TextSink sink(text, cch);
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        DecodeUtf8(bytes + 3, count - 3, sink);
    } else if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        DecodeUtf16(bytes + 2, count - 2, sink);
    } else {
        DecodeUtf16(bytes, count, sink);
    }
    size_t n = sink.Finish();
    if (length) *length = n;
    return true;
}

void ExpandLineBreaks(char16_t* text) {
    if (text == nullptr) return;
    char16_t* out = text;
    for (const char16_t* in = text; *in;) {
        if (in[0] == u'\\' && in[1] == u'n') {
            *out++ = kLf;
            in += 2;
        } else {
            *out++ = *in++;
        }
    }
    *out = 0;
}

}  // namespace kel
