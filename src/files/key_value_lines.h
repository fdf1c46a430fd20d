// The line model of the key-value files, over the files' bytes: which
// bytes are text, how a key's entry is found, and the bytes of a file
// rewritten with one key set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/windows_values.h"

namespace kel {

// A line is read in pieces of at most this many characters, line end
// included; an entry is read whole when its line has at most 1,022.
constexpr size_t kKeyValuePieceChars = 1023;

// The refusals of RewriteKeyValue (Windows error codes).
constexpr uint32_t kKeyValueNotExactText = kErrorInvalidData;
constexpr uint32_t kKeyValueBadEntry = kErrorInvalidParameter;

// False for bytes that do not count as key-value text (big-endian UTF-16,
// starting with FE FF).
bool IsKeyValueText(const uint8_t* bytes, size_t count);

// Looks for the first piece that begins with key and "=" (A to Z compared
// without case) and copies the value behind them, without its line end and
// up to a NUL, cut to cch - 1 characters. False when there is no entry or
// the bytes are not text; result is then untouched.
bool FindKeyValue(const uint8_t* bytes, size_t count, std::u16string_view key, char16_t* result, size_t cch);

// Why the file cannot be rewritten with key set, or 0:
// kKeyValueNotExactText when its text would not come back character for
// character (big-endian, a malformed UTF-8 sequence, an odd UTF-16 byte);
// kKeyValueBadEntry when the new entry would not read back as written (a
// line feed in key or value, or a line longer than one piece).
uint32_t KeyValueRewriteError(const uint8_t* bytes, size_t count, std::u16string_view key,
                              std::u16string_view value);

// The bytes of the file with key set: the mark FF FE, the text in order
// with every line end as CR LF, without the entries of key, then key "="
// value CR LF. An entry is what FindKeyValue reads as one: a piece that
// begins with key and "="; it runs to the end of its line, and the part
// of the line before it stays. Writes the bytes to out when outCapacity
// holds them and returns how many they are; returns 0 when
// KeyValueRewriteError refuses.
size_t RewriteKeyValue(const uint8_t* bytes, size_t count, std::u16string_view key, std::u16string_view value,
                       uint8_t* out, size_t outCapacity);

// Takes the pieces of a text in order, as FindKeyValue reads them: at most
// kKeyValuePieceChars characters, a CR LF line end arriving as LF and
// included.
class KeyValuePieces {
public:
    virtual void Piece(const char16_t* piece, size_t length) = 0;

protected:
    ~KeyValuePieces() = default;
};

// Hands every piece of the text to pieces in order. False, with no call,
// for bytes that are not text.
bool ForEachKeyValuePiece(const uint8_t* bytes, size_t count, KeyValuePieces& pieces);

}  // namespace kel
