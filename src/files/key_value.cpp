// Key-value files on disk: the line model (files/key_value_lines.h)
// decides, this file reads the bytes and puts the new ones in place.
#include "files/key_value.h"

#include <windows.h>

#include "files/file_view.h"
#include "files/key_value_lines.h"
#include "files/own_place.h"
#include "files/path_text.h"
#include "runtime/handles.h"
#include "text/text.h"
#include "text/wide.h"

namespace kel {

namespace {

constexpr char16_t kTempPrefix[] = u"kel";
constexpr DWORD kNoReplaceOptions = 0;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
// What the new file takes over from the old one (Wine's ReplaceFileW keeps no attributes).
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

KeyValueWrite Failed(const char16_t* call, DWORD error) { return {call, error, false, false}; }
KeyValueWrite Refused() { return {u"CreateFile", kRefusedPlace, false, true}; }

// The folder of path with its trailing separator ("." for a bare name):
// without it, a folder named "nul" would name the device.
bool FolderOf(const char16_t* path, char16_t* folder, size_t cch) {
    size_t cut = TextLength(path);
    while (cut != 0 && !IsPathSeparator(path[cut - 1])) --cut;
    if (cut == 0) return StringCchCopyW(folder, cch, u".") == kSOk;
    return cut < cch && StringCchCopyNW(folder, cch, path, cut) == kSOk;
}

bool WriteAll(HANDLE file, const uint8_t* bytes, size_t size) {
    while (size != 0) {
        DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// Writes the bytes from the start of the open file and cuts it behind
// them; the call that failed, or null.
const char16_t* PutBytes(HANDLE file, const uint8_t* bytes, size_t size) {
    if (!WriteAll(file, bytes, size)) return u"WriteFile";
    if (!SetEndOfFile(file)) return u"SetEndOfFile";
    if (!FlushFileBuffers(file)) return u"FlushFileBuffers";
    return nullptr;
}

// The file opened for writing without denying others anything, and
// written over: what still works while another program holds it open and
// shares writing. noteCall and noteError say why the replace was not used.
KeyValueWrite WriteInPlace(const char16_t* path, const uint8_t* bytes, size_t size, const char16_t* noteCall,
                           DWORD noteError) {
    FileHandle file;
    const DWORD error = OpenOwnForWriting(path, GENERIC_WRITE, kShareReadWrite, file);
    if (error == kRefusedPlace) return Refused();
    if (error != ERROR_SUCCESS) return Failed(u"CreateFile", error);
    if (const char16_t* call = PutBytes(file.Get(), bytes, size)) return Failed(call, GetLastError());
    return {noteCall, noteError, true, false};
}

constexpr char16_t kReplaceFileCall[] = u"ReplaceFile";

// Writes the bytes into the new temporary file and puts it in path's place.
KeyValueWrite MoveTempInto(const char16_t* path, const char16_t* temp, FileHandle& file, const uint8_t* bytes,
                           size_t size, DWORD oldAttributes) {
    const char16_t* failed = PutBytes(file.Get(), bytes, size);
    const DWORD error = GetLastError();
    file.Reset();
    if (failed) return Failed(failed, error);
    if (oldAttributes == INVALID_FILE_ATTRIBUTES) {
        if (!MoveFileExW(W(temp), W(path), MOVEFILE_WRITE_THROUGH)) return Failed(u"MoveFileEx", GetLastError());
        return {};
    }
    const DWORD kept = oldAttributes & kKeptAttributes;
    if (kept != 0 && !SetFileAttributesW(W(temp), kept)) return Failed(u"SetFileAttributes", GetLastError());
    if (!ReplaceFileW(W(path), W(temp), nullptr, kNoReplaceOptions, nullptr, nullptr))
        return Failed(kReplaceFileCall, GetLastError());
    return {};
}

// Writes the bytes to a new file beside path and puts it in path's place,
// so that a failure at any point leaves the old file whole; ReplaceFileW
// keeps the old file's security descriptor, attributes and streams. Where
// no new file can take its place, the old one is written over in place.
KeyValueWrite ReplaceWhole(const char16_t* path, const uint8_t* bytes, size_t size, DWORD attributes,
                           DWORD probeError) {
    // A holder that does not share deleting (a C runtime's fopen) stops
    // every replace, and Wine's ReplaceFileW then leaves a file of its own behind.
    if (attributes != INVALID_FILE_ATTRIBUTES && probeError != ERROR_SUCCESS)
        return WriteInPlace(path, bytes, size, u"CreateFile", probeError);
    char16_t folder[kPathChars], temp[MAX_PATH];
    if (!FolderOf(path, folder, kPathChars))
        return WriteInPlace(path, bytes, size, u"GetTempFileName", ERROR_FILENAME_EXCED_RANGE);
    // Created new under a free name: a file someone put there is never taken for it.
    FileHandle file;
    const DWORD created = CreateNewFile(folder, kTempPrefix, GENERIC_WRITE | DELETE, 0, temp, MAX_PATH, file);
    if (created != ERROR_SUCCESS) return WriteInPlace(path, bytes, size, u"GetTempFileName", created);
    const KeyValueWrite moved = MoveTempInto(path, temp, file, bytes, size, attributes);
    if (moved.written) return moved;
    DeleteOwnFile(temp, false);
    // A replace that failed has left the old file (or, without a backup
    // name, none); a read-only one stays as it is.
    if (moved.call == kReplaceFileCall && (attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return WriteInPlace(path, bytes, size, moved.call, moved.error);
    return moved;
}

}  // namespace

void ReadKeyValue(const char16_t* key, const char16_t* path, const char16_t* defaultText, char16_t* result,
                  size_t cch) {
    if (cch == 0) return;
    if (key && path) {
        FileView file;
        if (file.Open(path) == ERROR_SUCCESS && FindKeyValue(file.Bytes(), file.Size(), View(key), result, cch))
            return;
    }
    StringCchCopyW(result, cch, defaultText ? defaultText : u"");
}

KeyValueWrite WriteKeyValue(const char16_t* key, const char16_t* value, const char16_t* path) {
    if (!key || !value || !path) return Failed(u"WriteKeyValue", ERROR_INVALID_PARAMETER);
    // A link put in the file's place is refused before anything is read or
    // written: the rewrite and the replace would reach what it points to.
    const DWORD attributes = GetFileAttributesW(W(path));
    DWORD probeError = ERROR_SUCCESS;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        FileHandle probe;
        probeError = OpenOwn(path, DELETE, kShareAll, FILE_ATTRIBUTE_NORMAL, probe);
    } else {
        probeError = CheckDestination(path);
    }
    if (probeError == kRefusedPlace) return Refused();
    uint8_t* content = nullptr;
    size_t size = 0;
    {
        FileView file;
        const DWORD error = file.Open(path);
        // A file that exists but cannot be read keeps its lines: nothing is written.
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return Failed(file.FailedCall(), error);
        const uint32_t refused = KeyValueRewriteError(file.Bytes(), file.Size(), View(key), View(value));
        if (refused != 0) return Failed(u"RewriteKeyValue", refused);
        size = RewriteKeyValue(file.Bytes(), file.Size(), View(key), View(value), nullptr, 0);
        content = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size));
        if (!content) return Failed(u"HeapAlloc", ERROR_NOT_ENOUGH_MEMORY);
        RewriteKeyValue(file.Bytes(), file.Size(), View(key), View(value), content, size);
    }
    const KeyValueWrite result = ReplaceWhole(path, content, size, attributes, probeError);
    HeapFree(GetProcessHeap(), 0, content);
    return result;
}

}  // namespace kel
