// A stand-in for what the initialisation-file model asks of the system,
// shared by its unit tests and its fuzz target.
#pragma once

#include <cstdlib>
#include <string>

#include "files/profile_lines.h"

// The system's conversions as a Latin-1 code page and UTF-8 of up to three
// bytes (a malformed byte becomes U+FFFD), with memory from the C library;
// counts what it lends, so a test sees that everything went back, and can
// refuse memory after a number of blocks.
class FakeProfileSystem final : public kel::ProfileSystem {
public:
    size_t ToText(kel::ProfileEncoding encoding, const uint8_t* b, size_t count, char16_t* out,
                  size_t capacity) override {
        std::u16string text;
        for (size_t k = 0; k < count;) {
            if (encoding == kel::ProfileEncoding::Ansi || b[k] < 0x80) {
                text.push_back(b[k++]);
            } else if ((b[k] & 0xE0) == 0xC0 && k + 1 < count && (b[k + 1] & 0xC0) == 0x80) {
                text.push_back(static_cast<char16_t>((b[k] & 0x1F) << 6 | (b[k + 1] & 0x3F)));
                k += 2;
            } else if ((b[k] & 0xF0) == 0xE0 && k + 2 < count && (b[k + 1] & 0xC0) == 0x80 &&
                       (b[k + 2] & 0xC0) == 0x80) {
                text.push_back(static_cast<char16_t>((b[k] & 0x0F) << 12 | (b[k + 1] & 0x3F) << 6 | (b[k + 2] & 0x3F)));
                k += 3;
            } else {
                text.push_back(0xFFFD);
                ++k;
            }
        }
        if (out && capacity >= text.size()) text.copy(out, text.size());
        return text.size();
    }
    size_t ToBytes(kel::ProfileEncoding encoding, const char16_t* text, size_t length, uint8_t* out,
                   size_t capacity) override {
        std::string bytes;
        for (size_t k = 0; k < length; ++k) {
            const char16_t c = text[k];
            if (encoding == kel::ProfileEncoding::Ansi) {
                bytes.push_back(c < 0x100 ? static_cast<char>(c) : '?');
            } else if (c < 0x80) {
                bytes.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                bytes.push_back(static_cast<char>(0xC0 | c >> 6));
                bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                bytes.push_back(static_cast<char>(0xE0 | c >> 12));
                bytes.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
                bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        if (out && capacity >= bytes.size()) bytes.copy(reinterpret_cast<char*>(out), bytes.size());
        return bytes.size();
    }
    void* Allocate(size_t bytes) override {
        if (failAfter_ == 0) return nullptr;
        --failAfter_;
        ++lent_;
        return std::malloc(bytes);
    }
    void Release(void* block) override {
        if (!block) return;
        --lent_;
        std::free(block);
    }
    long Lent() const { return lent_; }
    void FailAfter(long allocations) { failAfter_ = allocations; }

private:
    long lent_ = 0;
    long failAfter_ = -1;
};

