// Helpers of the fuzz targets: the fuzzer's bytes taken apart into the
// values a routine receives, and a check that stops the run on a broken rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelfuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    // UTF-16 text up to a 0x0000 unit or the end, without NUL inside.
    std::u16string Text() {
        std::u16string text;
        while (pos_ + 1 < size_) {
            char16_t c = static_cast<char16_t>(data_[pos_] | data_[pos_ + 1] << 8);
            pos_ += 2;
            if (c == 0) break;
            text.push_back(c);
        }
        if (pos_ + 1 == size_) ++pos_;
        return text;
    }

    // Single-byte text up to a 0x00 byte or the end.
    std::string Narrow() {
        std::string text;
        while (pos_ < size_) {
            char c = static_cast<char>(data_[pos_++]);
            if (c == 0) break;
            text.push_back(c);
        }
        return text;
    }

    const uint8_t* Rest() const { return data_ + pos_; }
    size_t RestSize() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

inline void Check(bool ok, const char* rule) {
    if (!ok) {
        std::fprintf(stderr, "broken rule: %s\n", rule);
        std::abort();
    }
}

}  // namespace kelfuzz
