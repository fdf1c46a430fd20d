// Key-value text files shared with the product's programs: UTF-16LE lines
// of key "=" value. Both operations work on a path and keep nothing open.
// (Shell: file access. The line model lives in files/key_value_lines.h.)
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

// Puts the value of the first entry of key (A to Z compared without case),
// or defaultText when the file cannot be read or has no entry, into result,
// cut to cch - 1 characters. A capacity of 0 leaves result untouched.
void ReadKeyValue(const char16_t* key, const char16_t* path, const char16_t* defaultText, char16_t* result,
                  size_t cch);

// How a write ended. call is null when the new file took the old one's
// place whole. Otherwise call names the step that failed and error its
// Windows error; written says whether the new text went in all the same,
// written over the old file in place.
// refused: the file is a link or not the place it names; nothing was
// written, anywhere.
struct KeyValueWrite {
    const char16_t* call = nullptr;
    uint32_t error = 0;
    bool written = true;
    bool refused = false;
};

// Makes the file hold exactly one entry of key, with value, as its last
// line; every other line is kept. Creates a missing file. A file whose
// text would not come back exactly, or that cannot be written, is left as
// it was (written false); one that is a link or elsewhere is refused.
KeyValueWrite WriteKeyValue(const char16_t* key, const char16_t* value, const char16_t* path);

}  // namespace kel
