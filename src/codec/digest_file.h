// The MD5 digest of a whole file (shell: file access).
#pragma once

#include <windows.h>

#include <cstdint>

namespace kel {

// Digest of the open file; the destination is zero-filled first. Returns 0
// or a Windows error code (160 for no file, 259 for a short read, 8 when
// the read buffer cannot be had, the system's code otherwise).
DWORD mdaGenerateFromFile(HANDLE file, uint8_t* digest);

// Opens the file (read access and the right to write attributes, read
// access alone when that is denied) and digests it. Returns 87 for a
// missing path, the open's error unchanged (the digest zero-filled), or
// mdaGenerateFromFile's status.
DWORD mdaGenerateFromName(const char16_t* path, uint8_t* digest);

}  // namespace kel
