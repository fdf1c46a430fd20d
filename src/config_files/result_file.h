// The service result file "Zarvo.Kel.Service.EXE.result": the service
// program's text for the user, shown once and then deleted by the caller.
#pragma once

#include <windows.h>
#include <msi.h>

#include <cstddef>

#include "config_files/result_text.h"
#include "text/text.h"

namespace kel {

// "%s" + this name, the folder given with its trailing "\".
constexpr const char16_t* kResultFileFormat = u"%sZarvo.Kel.Service.EXE.result";

// Reads the result file at path into buffer (capacity cch, kResultChars
// as the callers use it): at most cch - 1 characters, NUL-terminated.
// Returns false when there is no file to read (it cannot be opened, or it
// starts with FE FF); otherwise true with *length the characters read (0
// for an empty file). The file is left in place: the caller deletes it.
bool ReadResultFile(const char16_t* path, char16_t* buffer, size_t cch, size_t* length);

// The result file in a folder (given with its trailing "\"): read for the
// caller to show once, then deleted.
struct ShownResultFile {
    char16_t path[kPathChars];
    char16_t text[kResultChars];
    size_t length = 0;

    // Reads the folder's result file (ReadResultFile): false when there is none to read, and when its
    // path does not fit (logged as "DeleteFile '<cut path>' error 206": nothing is read or deleted).
    bool Read(MSIHANDLE install, const char16_t* folder);
    // Deletes it as a file of the DLL's own: "DeleteFile '<path>' refused" for a link in its place.
    void Delete(MSIHANDLE install);
};

}  // namespace kel
