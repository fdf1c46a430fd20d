// Files put at a path: a new file of the DLL's own, made in the path's
// folder (opened and judged whole) and renamed over the path by its handle.
// A link that comes to stand at the path between a check and the rename is
// replaced, never written through; a failure leaves the path as it was.
// The path is taken once as the DLL acts on it (ActedPath); the own file
// carries the descriptor of the file it replaces.
#include <windows.h>

#include "files/new_file_names.h"
#include "files/own_place.h"
#include "files/place_rules.h"
#include "runtime/running_account.h"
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
// The own file also takes the descriptor of the file it replaces.
constexpr DWORD kPlacedAccess = GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC;
constexpr DWORD kOwnerAccess = WRITE_OWNER;
constexpr SECURITY_INFORMATION kKeptSecurity = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// A file's owner and access list as the system keeps them, read by its handle.
class Descriptor {
public:
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { HeapFree(GetProcessHeap(), 0, bytes_); }

    // 0 or the error; the handle needs READ_CONTROL.
    DWORD Read(HANDLE file) {
        DWORD needed = 0;
        GetKernelObjectSecurity(file, kKeptSecurity, nullptr, 0, &needed);
        if (needed == 0) return GetLastError();
        bytes_ = HeapAlloc(GetProcessHeap(), 0, needed);
        if (!bytes_) return ERROR_NOT_ENOUGH_MEMORY;
        return GetKernelObjectSecurity(file, kKeptSecurity, bytes_, needed, &needed) ? ERROR_SUCCESS : GetLastError();
    }

    // The parts the place rules compare; false when they cannot be read.
    bool Show(DescriptorView& view) const {
        PSID owner = nullptr;
        PACL list = nullptr;
        BOOL present = FALSE, defaulted = FALSE;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (!GetSecurityDescriptorOwner(bytes_, &owner, &defaulted) ||
            !GetSecurityDescriptorDacl(bytes_, &present, &list, &defaulted) ||
            !GetSecurityDescriptorControl(bytes_, &control, &revision)) {
            return false;
        }
        if (owner) view.owner = {static_cast<const uint8_t*>(owner), GetLengthSid(owner)};
        view.listPresent = present != FALSE;
        view.listNull = present && !list;
        view.listProtected = (control & SE_DACL_PROTECTED) != 0;
        if (list) {
            ACL_SIZE_INFORMATION size = {};
            if (!GetAclInformation(list, &size, sizeof size, AclSizeInformation)) return false;
            view.listEntries = {reinterpret_cast<const uint8_t*>(list) + sizeof(ACL), size.AclBytesInUse - sizeof(ACL)};
        }
        return true;
    }

    PSECURITY_DESCRIPTOR Get() const { return bytes_; }

private:
    void* bytes_ = nullptr;
};

// Gives file the owner (where the process may set it) and the access list
// with its protection of the file it is to replace, as an overwrite keeps
// them (a file opened with CREATE_ALWAYS keeps its descriptor, and so does
// ReplaceFileW's replaced one), unless another account owns that file. By
// handle: the kernel's own calls, since Wine's SetSecurityInfo on a file
// handle sets no list it is given.
DWORD GiveDescriptorOf(HANDLE replaced, HANDLE file) {
    Descriptor old, made;
    DescriptorView oldView, madeView;
    const DWORD readError = old.Read(replaced);
    const bool oldRead = readError == ERROR_SUCCESS && old.Show(oldView);
    const bool madeRead = made.Read(file) == ERROR_SUCCESS && made.Show(madeView);
    const RunningAccount account;
    const bool trusted =
        oldRead && IsTrustedOwner(oldView.owner, {static_cast<const uint8_t*>(account.Sid()), account.Size()});
    const DescriptorCopy copy =
        PlanDescriptorCopy(oldRead ? &oldView : nullptr, madeRead ? &madeView : nullptr, trusted);
    if (copy.refused) return readError != ERROR_SUCCESS ? readError : ERROR_INVALID_SECURITY_DESCR;
    // Another account as owner needs the restore privilege; without it the file stays the DLL's.
    if (copy.owner) SetKernelObjectSecurity(file, OWNER_SECURITY_INFORMATION, old.Get());
    if (copy.list) {
        const SECURITY_INFORMATION list = DACL_SECURITY_INFORMATION | (oldView.listProtected
                                                                          ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
        if (!SetKernelObjectSecurity(file, list, old.Get())) return GetLastError();
    }
    return ERROR_SUCCESS;
}

// Where a file is put: the folder of a path, opened and judged whole, and
// the path's name in it, both from the path's ActedPath text.
class Destination {
public:
    Destination() = default;
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;

    // 0, kRefusedPlace for a folder that is a link or elsewhere, or the error.
    DWORD Open(const char16_t* path) {
        if (!calls_.Load()) return ERROR_CALL_NOT_IMPLEMENTED;
        DWORD error = path_.Take(path);
        if (error != ERROR_SUCCESS) return error;
        // The folder and the name as written in that text, never normalised again.
        LiteralParts parts;
        if (!SplitLiteralPath(View(path_.Text()), parts)) return ERROR_INVALID_NAME;
        char16_t* text = path_.Text();
        name_ = text + parts.folder.size();
        length_ = parts.name.size();
        // The folder keeps its separator (a drive's root needs it); the name is put back after the open.
        const char16_t first = text[parts.folder.size()];
        text[parts.folder.size()] = 0;
        error = OpenOwn(text, kFolderAccess, kShareAll, FILE_FLAG_BACKUP_SEMANTICS, folder_);
        text[parts.folder.size()] = first;
        // A missing folder, as the system's file calls name it.
        return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
    }

    // Renames what file holds (opened with DELETE) to the path, replacing what stands there.
    DWORD PutHere(HANDLE file) const { return calls_.MoveInto(file, folder_.Get(), name_, length_); }

    // A new file of the DLL's own in the folder, under a name no one holds,
    // with the descriptor of the file at the path (none there: it inherits).
    DWORD CreateOwnFile(FileHandle& out) const {
        DWORD error = CreateNamedFile(kPlacedAccess | kOwnerAccess, out);
        // The owner is only set where the process may; the file is made without that right elsewhere.
        if (error == ERROR_ACCESS_DENIED) error = CreateNamedFile(kPlacedAccess, out);
        if (error != ERROR_SUCCESS) return error;
        error = GiveReplacedDescriptor(out.Get());
        if (error != ERROR_SUCCESS) {
            DeleteOpened(out.Get(), false);
            out.Reset();
        }
        return error;
    }

private:
    DWORD CreateNamedFile(DWORD access, FileHandle& out) const {
        const uint32_t start = FirstNewFileNumber();
        char16_t name[kPathChars];
        for (uint32_t attempt = 0; attempt < kNewFileNumbers; ++attempt) {
            NewFileName(u"", kPlacedPrefix, NewFileNumber(start, attempt), name, kPathChars);
            const DWORD error = calls_.Create(folder_.Get(), name, TextLength(name), access, 0, out);
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
        }
        return ERROR_FILE_EXISTS;
    }

    // The file that stands at the path, opened by its exact name in the folder.
    DWORD GiveReplacedDescriptor(HANDLE file) const {
        FileHandle replaced;
        const DWORD error = calls_.Open(folder_.Get(), name_, length_, READ_CONTROL, kShareAll, false, replaced);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ERROR_SUCCESS;
        return error == ERROR_SUCCESS ? GiveDescriptorOf(replaced.Get(), file) : error;
    }

    ChildOpener calls_;
    FileHandle folder_;
    ActedPath path_;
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

// The target taken once as the DLL acts on it (named) and judged: what
// stands there, a file or nothing, in existing.
DWORD TakeDestination(const char16_t* target, ActedPath& named, FileHandle& existing) {
    const DWORD error = named.Take(target);
    return error == ERROR_SUCCESS ? JudgeDestination(named.Text(), existing) : error;
}

}  // namespace

DWORD CopyIntoPlace(const char16_t* source, const char16_t* target) {
    ActedPath named;
    FileHandle existing;
    DWORD error = TakeDestination(target, named, existing);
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
    // CopyFileW writes over a file that is there, which keeps its descriptor; a new one inherits.
    Destination to;
    error = to.Open(named.Text());
    return error == ERROR_SUCCESS ? CopyHandleIntoPlace(from, to) : error;
}

DWORD MoveIntoPlace(const char16_t* source, const char16_t* target) {
    ActedPath named;
    FileHandle existing;
    DWORD error = TakeDestination(target, named, existing);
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
    error = to.Open(named.Text());
    // On one volume the file itself is renamed and keeps its own descriptor, as MoveFileExW keeps it.
    if (error == ERROR_SUCCESS) error = to.PutHere(from.Get());
    if (error != ERROR_NOT_SAME_DEVICE) return error;
    // To another volume MoveFileExW copies as CopyFileW does: what it replaces keeps its descriptor.
    return copyRefused != ERROR_SUCCESS ? copyRefused : CopyAcrossVolumes(from, to);
}

DWORD RenewInPlace(const char16_t* path) {
    ActedPath named;
    DWORD error = named.Take(path);
    if (error != ERROR_SUCCESS) return error;
    FileHandle from;
    error = OpenOwn(named.Text(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_NORMAL, from);
    if (error != ERROR_SUCCESS) return error;
    Destination to;
    error = to.Open(named.Text());
    return error == ERROR_SUCCESS ? CopyHandleIntoPlace(from, to) : error;
}

DWORD CreateInPlace(const char16_t* path, const void* bytes, DWORD size) {
    ActedPath named;
    DWORD error = named.Take(path);
    if (error != ERROR_SUCCESS) return error;
    error = CheckDestination(named.Text());
    if (error != ERROR_SUCCESS) return error;
    Destination to;
    error = to.Open(named.Text());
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
