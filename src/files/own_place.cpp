#include "files/own_place.h"

#include <winternl.h>

#include <cstddef>

#include "files/new_file_names.h"
#include "text/wide.h"

namespace kel {

namespace {

constexpr DWORD kFinalPathFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
// The name is given as the caller wrote it; a missing file has no long form.
constexpr DWORD kFileFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
// Rounds of "open the existing one, else create it new" before a name that
// keeps coming and going is refused.
constexpr int kWriteOpenRounds = 2;

// The native open of ntdll, found at run time: the DLL imports only what every Windows checks for.
constexpr ULONG kNtOpen = 1;                            // FILE_OPEN
constexpr ULONG kNtCreate = 2;                          // FILE_CREATE
constexpr ULONG kNtDirectoryFile = 0x00000001;          // FILE_DIRECTORY_FILE
constexpr ULONG kNtSynchronousIo = 0x00000020;          // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kNtNonDirectoryFile = 0x00000040;       // FILE_NON_DIRECTORY_FILE
constexpr ULONG kNtOpenForBackup = 0x00004000;          // FILE_OPEN_FOR_BACKUP_INTENT
constexpr ULONG kNtOpenReparsePoint = 0x00200000;       // FILE_OPEN_REPARSE_POINT
constexpr ULONG kObjCaseInsensitive = 0x00000040;       // OBJ_CASE_INSENSITIVE
using NtCreateFileCall = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                      ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using StatusToErrorCall = ULONG(NTAPI*)(LONG);
using NtSetInformationFileCall = LONG(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
constexpr ULONG kFileRenameInformation = 10;            // FileRenameInformation
// FILE_RENAME_INFORMATION with room for one name: the new entry's name
// relative to rootDirectory (the Win32 form takes only full paths).
constexpr size_t kRenameNameChars = kPathChars;
struct RenameInformation {
    BOOLEAN replaceIfExists;
    HANDLE rootDirectory;
    ULONG nameBytes;
    WCHAR name[kRenameNameChars];
};

// FileDispositionInfoEx and its flags (Windows 10 1607 and later; earlier
// systems and Wine refuse the class with 87).
constexpr FILE_INFO_BY_HANDLE_CLASS kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;          // FILE_DISPOSITION_FLAG_DELETE
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;  // FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE

void* NtdllCall(const char* name) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<void*>(GetProcAddress(ntdll, name)) : nullptr;
}

// The most a normalised path grows in the "\\?\" form ("\\server" becomes "\\?\UNC\server").
constexpr DWORD kLiteralPrefixChars = 6;

struct JudgeRoom {
    wchar_t full[kLongPathChars];
    wchar_t spelled[kLongPathChars];
    char16_t final[kLongPathChars];
};

// The ActedPath text of a path into out (kLongPathChars), scratch holding the full form.
DWORD WriteActedText(const char16_t* path, wchar_t* scratch, char16_t* out) {
    if (IsLiteralPath(View(path))) {
        return StringCchCopyW(out, kLongPathChars, path) == kSOk ? ERROR_SUCCESS : ERROR_FILENAME_EXCED_RANGE;
    }
    const DWORD n = GetFullPathNameW(W(path), kLongPathChars, scratch, nullptr);
    if (n == 0) return GetLastError();
    if (n >= kLongPathChars) return ERROR_FILENAME_EXCED_RANGE;
    if (WriteLiteralForm(View(U(scratch)), out, kLongPathChars)) return ERROR_SUCCESS;
    // The prefix may not fit; else the form has none (a relative one).
    return n + kLiteralPrefixChars >= kLongPathChars ? ERROR_FILENAME_EXCED_RANGE : ERROR_INVALID_NAME;
}

// The named path as the judgement sees it: its ActedPath text, short names spelled out.
bool SpelledOut(const char16_t* named, JudgeRoom& room) {
    if (WriteActedText(named, room.full, U(room.spelled)) != ERROR_SUCCESS) return false;
    const DWORD n = GetLongPathNameW(room.spelled, room.full, kLongPathChars);
    if (n != 0 && n < kLongPathChars) StringCchCopyW(U(room.spelled), kLongPathChars, U(room.full));
    return true;
}

bool IsNamedPlace(const char16_t* named, JudgeRoom& room) {
    return SpelledOut(named, room) && SameLocation(View(U(room.spelled)), View(room.final), SameLetterAsFileSystem);
}

// Wine's GetFinalPathNameByHandleW gives up beyond MAX_PATH (234 with any
// buffer); the object's own name there is "\??\C:\...", the same path.
bool ObjectNamePath(HANDLE handle, char16_t* out, size_t cch) {
    using QueryObjectCall = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    constexpr ULONG kObjectNameInformation = 1;
    constexpr std::u16string_view kNtDosPrefix = u"\\??\\";
    auto query = reinterpret_cast<QueryObjectCall>(NtdllCall("NtQueryObject"));
    if (!query || cch < kNtDosPrefix.size()) return false;
    const ULONG bytes = static_cast<ULONG>(sizeof(UNICODE_STRING) + cch * sizeof(char16_t));
    void* block = HeapAlloc(GetProcessHeap(), 0, bytes);
    if (!block) return false;
    ULONG got = 0;
    bool named = false;
    if (query(handle, kObjectNameInformation, block, bytes, &got) >= 0) {
        const UNICODE_STRING& name = *static_cast<const UNICODE_STRING*>(block);
        const std::u16string_view path(U(name.Buffer), name.Length / sizeof(char16_t));
        if (path.size() < cch && Part(path, 0, kNtDosPrefix.size()) == kNtDosPrefix) {
            for (size_t k = 0; k < path.size(); ++k) out[k] = path[k];
            out[1] = u'\\';
            out[path.size()] = 0;
            named = true;
        }
    }
    HeapFree(GetProcessHeap(), 0, block);
    return named;
}

JudgeRoom* TakeRoom() { return static_cast<JudgeRoom*>(HeapAlloc(GetProcessHeap(), 0, sizeof(JudgeRoom))); }
void GiveBack(JudgeRoom* room) { HeapFree(GetProcessHeap(), 0, room); }

}  // namespace

ActedPath::~ActedPath() { HeapFree(GetProcessHeap(), 0, text_); }

DWORD ActedPath::Take(const char16_t* path) {
    if (!text_) text_ = static_cast<char16_t*>(HeapAlloc(GetProcessHeap(), 0, kLongPathChars * sizeof(char16_t)));
    // Room for the full form only where there is one to make.
    const bool literal = IsLiteralPath(View(path));
    wchar_t* full =
        literal ? nullptr : static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, kLongPathChars * sizeof(wchar_t)));
    const DWORD error = text_ && (literal || full) ? WriteActedText(path, full, text_) : ERROR_NOT_ENOUGH_MEMORY;
    HeapFree(GetProcessHeap(), 0, full);
    if (error != ERROR_SUCCESS && text_) text_[0] = 0;
    return error;
}

bool SameLetterAsFileSystem(char16_t a, char16_t b) {
    return CompareStringOrdinal(W(&a), 1, W(&b), 1, TRUE) == CSTR_EQUAL;
}

PathVerdict JudgeFolderToChange(const char16_t* path) {
    PathVerdict verdict = JudgePathBelowRoot(View(path));
    if (verdict != PathVerdict::Allowed) return verdict;
    DWORD needed = GetFullPathNameW(W(path), 0, nullptr, nullptr);
    if (needed == 0) return PathVerdict::TooLong;
    // From the heap: the C++ allocation would bring the exception machinery into the DLL.
    wchar_t* full = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, needed * sizeof(wchar_t)));
    if (!full) return PathVerdict::TooLong;
    DWORD n = GetFullPathNameW(W(path), needed, full, nullptr);
    verdict = n == 0 || n >= needed ? PathVerdict::TooLong : JudgePathBelowRoot(View(U(full)));
    HeapFree(GetProcessHeap(), 0, full);
    return verdict;
}

bool FinalPathOf(HANDLE handle, char16_t* out, size_t cch) {
    DWORD n = GetFinalPathNameByHandleW(handle, W(out), static_cast<DWORD>(cch), kFinalPathFlags);
    if (n != 0) return n < cch;
    return GetLastError() == ERROR_MORE_DATA && ObjectNamePath(handle, out, cch);
}

Place JudgeOpened(HANDLE handle, const char16_t* named) {
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return Place::Elsewhere;
    if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Place::Link;
    JudgeRoom* room = TakeRoom();
    if (!room) return Place::Elsewhere;
    bool own = FinalPathOf(handle, room->final, kLongPathChars) && IsNamedPlace(named, *room);
    GiveBack(room);
    return own ? Place::Own : Place::Elsewhere;
}

bool IsNamedPlace(const char16_t* named, const char16_t* final) {
    JudgeRoom* room = TakeRoom();
    if (!room) return false;
    bool own = StringCchCopyW(room->final, kLongPathChars, final) == kSOk && IsNamedPlace(named, *room);
    GiveBack(room);
    return own;
}

DWORD OpenOwn(const char16_t* path, DWORD access, DWORD share, DWORD flags, FileHandle& out) {
    ActedPath named;
    const DWORD error = named.Take(path);
    if (error != ERROR_SUCCESS) return error;
    out.Reset(CreateFileW(W(named.Text()), access | FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                          flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!out) return GetLastError();
    if (JudgeOpened(out.Get(), named.Text()) == Place::Own) return ERROR_SUCCESS;
    out.Reset();
    return kRefusedPlace;
}

DWORD OpenOwnForWriting(const char16_t* path, DWORD access, DWORD share, FileHandle& out) {
    ActedPath named;
    DWORD error = named.Take(path);
    if (error != ERROR_SUCCESS) return error;
    for (int round = 0; round < kWriteOpenRounds; ++round) {
        error = OpenOwn(named.Text(), access, share, FILE_ATTRIBUTE_NORMAL, out);
        if (error != ERROR_FILE_NOT_FOUND) return error;
        // Created new, never through a link: a name that exists in any form fails.
        out.Reset(CreateFileW(W(named.Text()), access | DELETE | FILE_READ_ATTRIBUTES, share, nullptr, CREATE_NEW,
                              kFileFlags, nullptr));
        if (out) {
            if (JudgeOpened(out.Get(), named.Text()) == Place::Own) return ERROR_SUCCESS;
            DeleteOpened(out.Get(), false);
            out.Reset();
            return kRefusedPlace;
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
    }
    return kRefusedPlace;
}

DWORD JudgeDestination(const char16_t* path, FileHandle& existing) {
    ActedPath named;
    DWORD error = named.Take(path);
    if (error != ERROR_SUCCESS) return error;
    error = OpenOwn(named.Text(), 0, kShareAll, FILE_ATTRIBUTE_NORMAL, existing);
    if (error == kRefusedPlace) return kRefusedPlace;
    if (error != ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    // Missing to every open, yet a name a new file cannot take: a link to nowhere (Wine).
    FileHandle file(CreateFileW(W(named.Text()), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, CREATE_NEW,
                                kFileFlags | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file) {
        const DWORD created = GetLastError();
        return created == ERROR_FILE_EXISTS || created == ERROR_ALREADY_EXISTS ? kRefusedPlace : ERROR_SUCCESS;
    }
    return JudgeOpened(file.Get(), named.Text()) == Place::Own ? ERROR_SUCCESS : kRefusedPlace;
}

DWORD CheckDestination(const char16_t* path) {
    FileHandle existing;
    return JudgeDestination(path, existing);
}

DWORD DeleteOpened(HANDLE handle, bool resetReadOnly) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED || !resetReadOnly) return error;
    DWORD flags = kDispositionDelete | kDispositionIgnoreReadOnly;
    if (SetFileInformationByHandle(handle, kDispositionInfoEx, &flags, sizeof flags)) return ERROR_SUCCESS;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return error;
    }
    // Times of 0 stay as they are; only the attributes change, on this file's handle.
    FILE_BASIC_INFO change = {};
    const DWORD kept = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    change.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change)) return GetLastError();
    const BOOL deleted = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    const DWORD deleteError = deleted ? ERROR_SUCCESS : GetLastError();
    // The other links of the file keep their attribute.
    change.FileAttributes = basic.FileAttributes;
    SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change);
    return deleteError;
}

DWORD DeleteOwnFile(const char16_t* path, bool resetReadOnly) {
    FileHandle file;
    const DWORD access = DELETE | (resetReadOnly ? FILE_WRITE_ATTRIBUTES : 0);
    DWORD error = OpenOwn(path, access, kShareAll, FILE_ATTRIBUTE_NORMAL, file);
    if (error != ERROR_SUCCESS) return error;
    return DeleteOpened(file.Get(), resetReadOnly);
}

uint32_t FirstNewFileNumber() { return GetTickCount() + (GetCurrentProcessId() << 8); }

DWORD CreateNewFile(const char16_t* folder, const char16_t* prefix, DWORD access, DWORD share, char16_t* path,
                    size_t cch, FileHandle& out) {
    const uint32_t start = FirstNewFileNumber();
    for (uint32_t attempt = 0; attempt < kNewFileNumbers; ++attempt) {
        if (!NewFileName(folder, prefix, NewFileNumber(start, attempt), path, cch)) {
            path[0] = 0;
            return ERROR_FILENAME_EXCED_RANGE;
        }
        out.Reset(CreateFileW(W(path), access, share, nullptr, CREATE_NEW, kFileFlags, nullptr));
        if (out) return ERROR_SUCCESS;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        path[0] = 0;
        return error == ERROR_PATH_NOT_FOUND ? ERROR_DIRECTORY : error;
    }
    path[0] = 0;
    return ERROR_FILE_EXISTS;
}

bool ChildOpener::Load() {
    create_ = NtdllCall("NtCreateFile");
    setInformation_ = NtdllCall("NtSetInformationFile");
    toError_ = NtdllCall("RtlNtStatusToDosError");
    return create_ && setInformation_ && toError_;
}

DWORD ChildOpener::Call(HANDLE folder, const char16_t* name, size_t length, DWORD access, DWORD share,
                        ULONG disposition, ULONG options, FileHandle& out) const {
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(W(name));  // only read
    text.Length = text.MaximumLength = static_cast<USHORT>(length * sizeof(char16_t));
    OBJECT_ATTRIBUTES attributes = {};
    attributes.Length = sizeof attributes;
    attributes.RootDirectory = folder;
    attributes.ObjectName = &text;
    attributes.Attributes = kObjCaseInsensitive;
    IO_STATUS_BLOCK status = {};
    HANDLE opened = nullptr;
    const LONG result = reinterpret_cast<NtCreateFileCall>(create_)(
        &opened, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
        options | kNtSynchronousIo | kNtOpenReparsePoint, nullptr, 0);
    if (result < 0) return reinterpret_cast<StatusToErrorCall>(toError_)(result);
    out.Reset(opened);
    return ERROR_SUCCESS;
}

DWORD ChildOpener::Open(HANDLE folder, const char16_t* name, size_t length, DWORD access, DWORD share,
                        bool folderEntry, FileHandle& out) const {
    return Call(folder, name, length, access, share, kNtOpen,
                kNtOpenForBackup | (folderEntry ? kNtDirectoryFile : kNtNonDirectoryFile), out);
}

DWORD ChildOpener::Create(HANDLE folder, const char16_t* name, size_t length, DWORD access, DWORD share,
                          FileHandle& out) const {
    return Call(folder, name, length, access, share, kNtCreate, kNtNonDirectoryFile, out);
}

DWORD ChildOpener::MoveInto(HANDLE file, HANDLE folder, const char16_t* name, size_t length) const {
    RenameInformation rename = {};
    if (length > kRenameNameChars) return ERROR_FILENAME_EXCED_RANGE;
    rename.replaceIfExists = TRUE;
    rename.rootDirectory = folder;
    rename.nameBytes = static_cast<ULONG>(length * sizeof(char16_t));
    for (size_t k = 0; k < length; ++k) rename.name[k] = name[k];
    IO_STATUS_BLOCK status = {};
    const LONG result = reinterpret_cast<NtSetInformationFileCall>(setInformation_)(
        file, &status, &rename, static_cast<ULONG>(offsetof(RenameInformation, name) + rename.nameBytes),
        kFileRenameInformation);
    return result < 0 ? reinterpret_cast<StatusToErrorCall>(toError_)(result) : ERROR_SUCCESS;
}

DWORD ReadFolderEntries(HANDLE folder, bool restart, void* buffer, DWORD bytes) {
    const FILE_INFO_BY_HANDLE_CLASS kind = restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
    return GetFileInformationByHandleEx(folder, kind, buffer, bytes) ? ERROR_SUCCESS : GetLastError();
}

}  // namespace kel
