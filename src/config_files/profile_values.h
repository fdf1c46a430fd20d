// Initialisation files that the actions write (Setup.ini, mirror.ini): the
// values judged, the file composed whole as the system's profile functions
// would write it (files/profile_lines.h) and put at its path at once by the
// DLL's own handle, so nothing is written by name afterwards.
#pragma once

#include <windows.h>
#include <msi.h>

#include <cstddef>
#include <cstdint>

#include "files/profile_lines.h"

namespace kel {

// A CR or an LF in a value would end its line in the file and start new
// keys or sections there: such a value is refused with a log line naming
// its key. True when it was refused.
bool RefusesLineBreak(MSIHANDLE install, const char16_t* section, const char16_t* key, const char16_t* value,
                      const char16_t* path);

// A whole file's bytes, read through a handle into the heap.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();
    // Reads what file holds from its start, in place of what it held before:
    // 0 or the error (then it holds nothing).
    DWORD Read(HANDLE file);
    const uint8_t* Bytes() const { return bytes_; }
    size_t Size() const { return size_; }

private:
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

// How a composed file got to its path.
struct ProfilePut {
    DWORD error = ERROR_SUCCESS;  // 0: the file is at the path, whole
    // Put over in place: the file there is held open by a program that does
    // not share deleting, so no new file could take its place (placeError);
    // it shares writing, and the bytes were written over it by its own handle.
    bool inPlace = false;
    DWORD placeError = ERROR_SUCCESS;
};

// Composes the file from bytes (count 0: none, ANSI text) with the writes
// in order and puts it at path as a new file of the DLL's own
// (CreateInPlace). kRefusedPlace when the path is a link or elsewhere.
ProfilePut PutProfileFile(const char16_t* path, const uint8_t* bytes, size_t count, const ProfileWrite* writes,
                          size_t writeCount);

}  // namespace kel
