// Key-value files on disk: the line model (runtime/key_value_lines.h)
// decides, this file reads the bytes and puts the new ones in place.
#include "runtime/key_value.h"

#include <windows.h>

#include "runtime/file_view.h"
#include "runtime/handles.h"
#include "runtime/key_value_lines.h"
#include "runtime/text.h"
#include "runtime/wide.h"

namespace kel {

namespace {

constexpr wchar_t kTempPrefix[] = L"kel";
constexpr UINT kUniqueTempName = 0;  // GetTempFileNameW picks and creates the name
constexpr DWORD kReplaceFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// The folder of path, without its trailing separator ("." for a bare name).
bool FolderOf(const char16_t* path, char16_t* folder, size_t cch) {
    size_t length = TextLength(path);
    size_t cut = length;
    while (cut != 0 && path[cut - 1] != u'\\' && path[cut - 1] != u'/') --cut;
    if (cut == 0) return StringCchCopyW(folder, cch, u".") == kSOk;
    // Keep the separator of a root ("C:\") so that it still names the root.
    size_t keep = cut - 1;
    if (keep == 0 || path[keep - 1] == u':') keep = cut;
    return keep < cch && StringCchCopyNW(folder, cch, path, keep) == kSOk;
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

// Writes the bytes to a new file beside path and moves it over path, so
// that a failure at any point leaves the old file whole.
void ReplaceFile(const char16_t* path, const uint8_t* bytes, size_t size) {
    char16_t folder[kPathChars], temp[MAX_PATH];
    if (!FolderOf(path, folder, kPathChars)) return;
    if (!GetTempFileNameW(W(folder), kTempPrefix, kUniqueTempName, W(temp))) return;
    bool written;
    {
        FileHandle file(CreateFileW(W(temp), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
        written = file && WriteAll(file.Get(), bytes, size) && FlushFileBuffers(file.Get());
    }
    if (!written || !MoveFileExW(W(temp), W(path), kReplaceFlags)) DeleteFileW(W(temp));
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

void WriteKeyValue(const char16_t* key, const char16_t* value, const char16_t* path) {
    if (!key || !value || !path) return;
    uint8_t* content = nullptr;
    size_t size = 0;
    {
        FileView file;
        const DWORD error = file.Open(path);
        // A file that exists but cannot be read keeps its lines: nothing is written.
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return;
        // A read-only file cannot be written, so it stays as it was (Windows
        // refuses to move over it as well; Wine would not).
        const DWORD attributes = GetFileAttributesW(W(path));
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return;
        if (!IsKeyValueText(file.Bytes(), file.Size())) return;
        size = RewriteKeyValue(file.Bytes(), file.Size(), View(key), View(value), nullptr, 0);
        content = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size));
        if (!content) return;
        RewriteKeyValue(file.Bytes(), file.Size(), View(key), View(value), content, size);
    }
    ReplaceFile(path, content, size);
    HeapFree(GetProcessHeap(), 0, content);
}

}  // namespace kel
