// Conversions between UTF-16 text and the system's ANSI code page.
#pragma once

#include <windows.h>

#include <cstddef>

namespace kel {

// From the ANSI code page (precomposed characters), the source taken up to
// its NUL; a NUL follows when fewer than `capacity` characters were
// converted. Returns 0 or the system's error code.
DWORD ansiToWide(const char* source, char16_t* destination, size_t capacity);

// To the ANSI code page without best-fit mapping (missing characters become
// the default character); capacity in bytes, NUL as above.
DWORD wideToAnsi(const char16_t* source, char* destination, size_t capacity);

// A new ANSI string of 2 x length + 1 bytes holding the converted text, or
// nullptr when memory is short. Free it with FreeAnsi.
char* wideToAnsiDup(const char16_t* source);
void FreeAnsi(char* text);

}  // namespace kel
