// Files put at a path: a new file of the DLL's own, made in the path's
// folder (opened and judged whole) and renamed over the path by its handle.
// A link that comes to stand at the path between a check and the rename is
// replaced, never written through; a failure leaves the path as it was.
#include <windows.h>

#include "files/new_file_names.h"
#include "files/own_place.h"
#include "files/place_rules.h"
#include "text/wide.h"

namespace kel {

namespace {

constexpr char16_t kPlacedPrefix[] = u"kel";
constexpr DWORD kCopyChunk = 64 * 1024;
static_assert(kAttributeReadOnly == FILE_ATTRIBUTE_READONLY && kAttributeHidden == FILE_ATTRIBUTE_HIDDEN &&
                  kAttributeSystem == FILE_ATTRIBUTE_SYSTEM && kAttributeArchive == FILE_ATTRIBUTE_ARCHIVE &&
                  kAttributeNotContentIndexed == FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
              "the place rules know the system's attributes");
// The folder is only named relative to, never listed or written through this handle.
constexpr DWORD kFolderAccess = FILE_TRAVERSE;
constexpr DWORD kPlacedAccess = GENERIC_READ | GENERIC_WRITE | DELETE;

// Where a file is put: the folder of a path, opened and judged whole, and
// the path's name in it.
class Destination {
public:
    Destination() = default;
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;
    ~Destination() { HeapFree(GetProcessHeap(), 0, full_); }

    // 0, kRefusedPlace for a folder that is a link or elsewhere, or the error.
    DWORD Open(const char16_t* path) {
        if (!calls_.Load()) return ERROR_CALL_NOT_IMPLEMENTED;
        full_ = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, kLongPathChars * sizeof(wchar_t)));
        if (!full_) return ERROR_NOT_ENOUGH_MEMORY;
        // The full form: "..", "/" and the trailing dots and blanks the system drops are resolved.
        wchar_t* name = nullptr;
        const DWORD n = GetFullPathNameW(W(path), kLongPathChars, full_, &name);
        if (n == 0) return GetLastError();
        if (n >= kLongPathChars) return ERROR_FILENAME_EXCED_RANGE;
        if (!name || *name == 0) return ERROR_INVALID_NAME;
        name_ = U(name);
        length_ = TextLength(name_);
        // The folder keeps its separator (a drive's root needs it); the name is put back after the open.
        const wchar_t first = *name;
        *name = 0;
        DWORD error = OpenOwn(U(full_), kFolderAccess, kShareAll, FILE_FLAG_BACKUP_SEMANTICS, folder_);
        *name = first;
        // A missing folder, as the system's file calls name it.
        return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
    }

    // Renames what file holds (opened with DELETE) to the path, replacing what stands there.
    DWORD PutHere(HANDLE file) const { return calls_.MoveInto(file, folder_.Get(), name_, length_); }

    // A new file of the DLL's own in the folder, under a name no one holds.
    DWORD CreateOwnFile(FileHandle& out) const {
        const uint32_t start = FirstNewFileNumber();
        char16_t name[kPathChars];
        for (uint32_t attempt = 0; attempt < kNewFileNumbers; ++attempt) {
            NewFileName(u"", kPlacedPrefix, NewFileNumber(start, attempt), name, kPathChars);
            const DWORD error = calls_.Create(folder_.Get(), name, TextLength(name), kPlacedAccess, 0, out);
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
        }
        return ERROR_FILE_EXISTS;
    }

private:
    ChildOpener calls_;
    FileHandle folder_;
    wchar_t* full_ = nullptr;
    const char16_t* name_ = nullptr;
    size_t length_ = 0;
};

DWORD WriteAll(HANDLE file, const BYTE* bytes, DWORD size) {
    while (size != 0) {
        DWORD written = 0;
        if (!WriteFile(file, bytes, size, &written, nullptr)) return GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes += written;
        size -= written;
    }
    return ERROR_SUCCESS;
}

// Copies every byte of from into file; kept gets from's times and attributes.
DWORD CopyBytes(HANDLE from, HANDLE file, FILE_BASIC_INFO& kept) {
    if (!GetFileInformationByHandleEx(from, FileBasicInfo, &kept, sizeof kept)) return GetLastError();
    BYTE* chunk = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, kCopyChunk));
    if (!chunk) return ERROR_NOT_ENOUGH_MEMORY;
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, chunk, kCopyChunk, &got, nullptr)) {
            error = GetLastError();
            break;
        }
        if (got == 0) break;
        error = WriteAll(file, chunk, got);
        if (error != ERROR_SUCCESS) break;
    }
    HeapFree(GetProcessHeap(), 0, chunk);
    return error;
}

// The copy's last-write time and attributes are its source's, as CopyFileW
// gives them; set once the bytes are in and the file is in place, so a
// read-only copy is still the DLL's to rename or delete until then.
void KeepTimeAndAttributes(HANDLE file, const FILE_BASIC_INFO& kept) {
    FILE_BASIC_INFO change = {};  // times of 0 stay as they are
    change.LastWriteTime = kept.LastWriteTime;
    change.FileAttributes = AttributesOfCopy(kept.FileAttributes);
    SetFileInformationByHandle(file, FileBasicInfo, &change, sizeof change);
}

// What CopyFileW refuses to write over (OverwriteError).
DWORD RefusesOverwrite(HANDLE from, HANDLE existing) {
    BY_HANDLE_FILE_INFORMATION there, source;
    if (!GetFileInformationByHandle(existing, &there)) return ERROR_SUCCESS;
    const bool isSource = GetFileInformationByHandle(from, &source) &&
                          source.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
                          source.nFileIndexHigh == there.nFileIndexHigh && source.nFileIndexLow == there.nFileIndexLow;
    return OverwriteError(there.dwFileAttributes, isSource);
}

// The end of a copy put in place: put there, it takes the source's times
// and attributes; not put there, the own file is deleted.
DWORD SettleCopy(HANDLE file, DWORD error, const FILE_BASIC_INFO& kept) {
    if (error != ERROR_SUCCESS) {
        DeleteOpened(file, false);
        return error;
    }
    KeepTimeAndAttributes(file, kept);
    return ERROR_SUCCESS;
}

// Copies what from holds into a new file put at to's path; from is closed
// before the rename, since it may hold the very file that is replaced.
DWORD CopyHandleIntoPlace(FileHandle& from, const Destination& to) {
    FileHandle file;
    DWORD error = to.CreateOwnFile(file);
    if (error != ERROR_SUCCESS) return error;
    FILE_BASIC_INFO kept;
    error = CopyBytes(from.Get(), file.Get(), kept);
    from.Reset();
    if (error == ERROR_SUCCESS) error = to.PutHere(file.Get());
    return SettleCopy(file.Get(), error, kept);
}

// Takes back a deletion that DeleteOpened set: the handle has not closed yet.
void KeepOpened(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition = {FALSE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// A move to another volume: the copy put in place, then the source deleted
// when its handle closes (taken back if the copy cannot be put in place).
DWORD CopyAcrossVolumes(FileHandle& from, const Destination& to) {
    FILE_BASIC_INFO kept;
    if (!GetFileInformationByHandleEx(from.Get(), FileBasicInfo, &kept, sizeof kept)) return GetLastError();
    // As MoveFileExW: a folder is moved on its own volume only.
    if (kept.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_NOT_SAME_DEVICE;
    FileHandle file;
    DWORD error = to.CreateOwnFile(file);
    if (error != ERROR_SUCCESS) return error;
    error = CopyBytes(from.Get(), file.Get(), kept);
    // As MoveFileExW, which deletes the source as DeleteFileW does: a read-only one stays (5).
    if (error == ERROR_SUCCESS) error = DeleteOpened(from.Get(), false);
    if (error == ERROR_SUCCESS) {
        error = to.PutHere(file.Get());
        if (error != ERROR_SUCCESS) KeepOpened(from.Get());
    }
    return SettleCopy(file.Get(), error, kept);
}

}  // namespace

DWORD CopyIntoPlace(const char16_t* source, const char16_t* target) {
    FileHandle existing;
    DWORD error = JudgeDestination(target, existing);
    if (error != ERROR_SUCCESS) return error;
    // Read as CopyFileW reads it: no one may be writing it meanwhile.
    FileHandle from(CreateFileW(W(source), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!from) return GetLastError();
    if (existing) {
        error = RefusesOverwrite(from.Get(), existing.Get());
        existing.Reset();
        if (error != ERROR_SUCCESS) return error;
    }
    Destination to;
    error = to.Open(target);
    return error == ERROR_SUCCESS ? CopyHandleIntoPlace(from, to) : error;
}

DWORD MoveIntoPlace(const char16_t* source, const char16_t* target) {
    FileHandle existing;
    DWORD error = JudgeDestination(target, existing);
    if (error != ERROR_SUCCESS) return error;
    // Moving a file deletes it from its place: it is opened without following a link, a folder too.
    FileHandle from;
    error = OpenOwn(source, DELETE | GENERIC_READ, kShareAll, FILE_FLAG_BACKUP_SEMANTICS, from);
    if (error != ERROR_SUCCESS) return error;
    // What a copy to another volume would refuse; the file there is let go
    // first, since no file that is open can be replaced.
    const DWORD copyRefused = existing ? RefusesOverwrite(from.Get(), existing.Get()) : ERROR_SUCCESS;
    existing.Reset();
    Destination to;
    error = to.Open(target);
    if (error == ERROR_SUCCESS) error = to.PutHere(from.Get());
    if (error != ERROR_NOT_SAME_DEVICE) return error;
    return copyRefused != ERROR_SUCCESS ? copyRefused : CopyAcrossVolumes(from, to);
}

DWORD RenewInPlace(const char16_t* path) {
    FileHandle from;
    DWORD error = OpenOwn(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL, from);
    if (error != ERROR_SUCCESS) return error;
    Destination to;
    error = to.Open(path);
    return error == ERROR_SUCCESS ? CopyHandleIntoPlace(from, to) : error;
}

DWORD CreateInPlace(const char16_t* path, const void* bytes, DWORD size) {
    DWORD error = CheckDestination(path);
    if (error != ERROR_SUCCESS) return error;
    Destination to;
    error = to.Open(path);
    if (error != ERROR_SUCCESS) return error;
    FileHandle file;
    error = to.CreateOwnFile(file);
    if (error != ERROR_SUCCESS) return error;
    error = WriteAll(file.Get(), static_cast<const BYTE*>(bytes), size);
    if (error == ERROR_SUCCESS) error = to.PutHere(file.Get());
    if (error != ERROR_SUCCESS) DeleteOpened(file.Get(), false);
    return error;
}

}  // namespace kel
