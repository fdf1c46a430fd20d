// The line model of the key-value files, over the files' bytes: which
// bytes are text, how a key's entry is found, and the bytes of a file
// rewritten with one key set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kel {

// A line is read in pieces of at most this many characters, line end
// included; an entry is read whole when its line has at most 1,022.
constexpr size_t kKeyValuePieceChars = 1023;

// False for bytes that do not count as key-value text (big-endian UTF-16,
// starting with FE FF).
bool IsKeyValueText(const uint8_t* bytes, size_t count);

// Looks for the first piece that begins with key and "=" (A to Z compared
// without case) and copies the value behind them, without its line end and
// up to a NUL, cut to cch - 1 characters. False when there is no entry or
// the bytes are not text; result is then untouched.
bool FindKeyValue(const uint8_t* bytes, size_t count, std::u16string_view key, char16_t* result, size_t cch);

// The bytes of the file with key set: the mark FF FE, every whole line
// that is not an entry of key, in order, with CR LF, then key "=" value
// CR LF. Writes them to out when outCapacity holds them and returns how
// many bytes they are; returns 0 for bytes that are not text.
size_t RewriteKeyValue(const uint8_t* bytes, size_t count, std::u16string_view key, std::u16string_view value,
                       uint8_t* out, size_t outCapacity);

// Hands every piece of the text to fn in order, as FindKeyValue reads
// them: at most kKeyValuePieceChars characters, a CR LF line end arriving
// as LF and included. False, with no call, for bytes that are not text.
using KeyValuePieceFn = void (*)(void* context, const char16_t* piece, size_t length);
bool ForEachKeyValuePiece(const uint8_t* bytes, size_t count, KeyValuePieceFn fn, void* context);

}  // namespace kel
