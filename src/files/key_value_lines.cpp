#include "files/key_value_lines.h"

#include "text/text.h"

namespace kel {

namespace {

constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kCarriageReturn = u'\r';
constexpr char16_t kReplacement = 0xFFFD;
constexpr uint8_t kUtf16LeMark[] = {0xFF, 0xFE};
constexpr uint8_t kUtf16BeMark[] = {0xFE, 0xFF};
constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};

bool StartsWith(const uint8_t* bytes, size_t count, const uint8_t* mark, size_t markBytes) {
    if (count < markBytes) return false;
    for (size_t k = 0; k < markBytes; ++k) {
        if (bytes[k] != mark[k]) return false;
    }
    return true;
}

// The UTF-16 characters of a file's bytes, decoded by its mark.
class TextReader {
public:
    TextReader(const uint8_t* bytes, size_t count) : bytes_(bytes), count_(count) {
        if (StartsWith(bytes, count, kUtf8Mark, sizeof kUtf8Mark)) {
            utf8_ = true;
            pos_ = sizeof kUtf8Mark;
        } else if (StartsWith(bytes, count, kUtf16LeMark, sizeof kUtf16LeMark)) {
            pos_ = sizeof kUtf16LeMark;
        }
    }

    bool Next(char16_t& c) {
        if (pendingLow_ != 0) {
            c = pendingLow_;
            pendingLow_ = 0;
            return true;
        }
        if (!utf8_) {
            // An odd byte at the end is no character.
            if (count_ - pos_ < 2) {
                if (pos_ != count_) exact_ = false;
                return false;
            }
            c = static_cast<char16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
            pos_ += 2;
            return true;
        }
        if (pos_ >= count_) return false;
        c = NextUtf8();
        return true;
    }

    // False once a byte was read that no character stands for.
    bool Exact() const { return exact_; }

private:
    // One code point; a malformed sequence gives U+FFFD for its first byte.
    char16_t NextUtf8() {
        const uint8_t lead = bytes_[pos_++];
        if (lead < 0x80) return lead;
        size_t more;
        uint32_t cp, minimum;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1, cp = lead & 0x1Fu, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2, cp = lead & 0x0Fu, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3, cp = lead & 0x07u, minimum = 0x10000;
        } else {
            return Malformed();
        }
        if (count_ - pos_ < more) return Malformed();
        for (size_t k = 0; k < more; ++k) {
            const uint8_t b = bytes_[pos_ + k];
            if ((b & 0xC0) != 0x80) return Malformed();
            cp = cp << 6 | (b & 0x3Fu);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Malformed();
        pos_ += more;
        if (cp < 0x10000) return static_cast<char16_t>(cp);
        cp -= 0x10000;
        pendingLow_ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        return static_cast<char16_t>(0xD800 + (cp >> 10));
    }

    char16_t Malformed() {
        exact_ = false;
        return kReplacement;
    }

    const uint8_t* bytes_;
    size_t count_;
    size_t pos_ = 0;
    bool utf8_ = false;
    bool exact_ = true;
    char16_t pendingLow_ = 0;
};

// Text as a file opened in text mode delivers it: CR LF arrives as LF.
class LogicalReader {
public:
    explicit LogicalReader(const TextReader& text) : text_(text) {}

    bool Next(char16_t& c) {
        if (hasPeek_) {
            c = peek_;
            hasPeek_ = false;
        } else if (!text_.Next(c)) {
            return false;
        }
        if (c == kCarriageReturn) {
            if (text_.Next(peek_)) {
                if (peek_ == kLineFeed) {
                    c = kLineFeed;
                } else {
                    hasPeek_ = true;
                }
            }
        }
        return true;
    }

private:
    TextReader text_;
    char16_t peek_ = 0;
    bool hasPeek_ = false;
};

bool IsEntry(const char16_t* line, size_t length, std::u16string_view key) {
    if (length < key.size() + 1) return false;
    return StartsWithIgnoreAsciiCase(std::u16string_view(line, key.size()), key) && line[key.size()] == u'=';
}

// Counts the bytes of the new file and writes them while they fit.
class ByteSink {
public:
    ByteSink(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
    void Put(char16_t c) {
        if (out_ && size_ + 2 <= capacity_) {
            out_[size_] = static_cast<uint8_t>(c & 0xFF);
            out_[size_ + 1] = static_cast<uint8_t>(c >> 8);
        }
        size_ += 2;
    }
    void PutLineEnd() {
        Put(kCarriageReturn);
        Put(kLineFeed);
    }
    size_t Size() const { return size_; }

private:
    uint8_t* out_;
    size_t capacity_;
    size_t size_ = 0;
};

// The pieces of a text's lines in order, each read into piece: up to
// kKeyValuePieceChars characters, ending early behind a line feed.
class PieceReader {
public:
    PieceReader(const uint8_t* bytes, size_t count) : reader_{TextReader(bytes, count)} {}

    // The length of the next piece; 0 at the end of the text.
    size_t Next() {
        size_t length = 0;
        char16_t c;
        while (length < kKeyValuePieceChars && reader_.Next(c)) {
            piece[length++] = c;
            if (c == kLineFeed) break;
        }
        return length;
    }

    char16_t piece[kKeyValuePieceChars];

private:
    LogicalReader reader_;
};

}  // namespace

bool IsKeyValueText(const uint8_t* bytes, size_t count) {
    return !StartsWith(bytes, count, kUtf16BeMark, sizeof kUtf16BeMark);
}

bool FindKeyValue(const uint8_t* bytes, size_t count, std::u16string_view key, char16_t* result, size_t cch) {
    if (!IsKeyValueText(bytes, count)) return false;
    PieceReader pieces(bytes, count);
    const char16_t* piece = pieces.piece;
    while (const size_t length = pieces.Next()) {
        if (!IsEntry(piece, length, key)) continue;
        size_t end = length;
        if (piece[end - 1] == kLineFeed) --end;
        const size_t start = key.size() + 1;
        if (cch != 0) StringCchCopyNW(result, cch, piece + start, end - start);
        return true;
    }
    return false;
}

bool ForEachKeyValuePiece(const uint8_t* bytes, size_t count, KeyValuePieces& pieces) {
    if (!IsKeyValueText(bytes, count)) return false;
    PieceReader reader(bytes, count);
    while (const size_t length = reader.Next()) pieces.Piece(reader.piece, length);
    return true;
}

uint32_t KeyValueRewriteError(const uint8_t* bytes, size_t count, std::u16string_view key,
                              std::u16string_view value) {
    // The new line must come back as one piece: key "=" value and its line end.
    if (key.size() + 1 + value.size() + 1 > kKeyValuePieceChars) return kKeyValueBadEntry;
    if (key.find(kLineFeed) != key.npos || value.find(kLineFeed) != value.npos) return kKeyValueBadEntry;
    if (!IsKeyValueText(bytes, count)) return kKeyValueNotExactText;
    TextReader text(bytes, count);
    char16_t c;
    while (text.Next(c)) continue;
    return text.Exact() ? 0 : kKeyValueNotExactText;
}

size_t RewriteKeyValue(const uint8_t* bytes, size_t count, std::u16string_view key, std::u16string_view value,
                       uint8_t* out, size_t outCapacity) {
    if (KeyValueRewriteError(bytes, count, key, value) != 0) return 0;
    ByteSink sink(out, outCapacity);
    sink.Put(0xFEFF);

    // The pieces that the reader sees, so that no entry it could find stays.
    PieceReader pieces(bytes, count);
    const char16_t* piece = pieces.piece;
    bool lineStart = true;  // the next piece begins a line
    bool dropping = false;  // inside an entry of key, up to its line end
    while (const size_t length = pieces.Next()) {
        const bool lineEnds = piece[length - 1] == kLineFeed;
        if (!dropping && IsEntry(piece, length, key)) {
            dropping = true;
            if (!lineStart) sink.PutLineEnd();  // the start of the line stays a line
        }
        if (!dropping) {
            for (size_t k = 0; k < length - (lineEnds ? 1 : 0); ++k) sink.Put(piece[k]);
            if (lineEnds) sink.PutLineEnd();
        }
        lineStart = lineEnds;
        if (lineEnds) dropping = false;
    }
    // A last line without its line end gets one.
    if (!lineStart && !dropping) sink.PutLineEnd();

    for (char16_t k : key) sink.Put(k);
    sink.Put(u'=');
    for (char16_t v : value) sink.Put(v);
    sink.PutLineEnd();
    return sink.Size();
}

}  // namespace kel
