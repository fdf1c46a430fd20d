#include "mirror/delete_folder_tree.h"

#include "files/own_place.h"
#include "mirror/folder_tree_rules.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "text/wide.h"

namespace kel {

namespace {

// The folder and the NUL.
constexpr size_t kTreePathChars = kTreeFolderChars + 1;
// A folder's entries are read in pieces of this size; each level of the walk holds its own.
constexpr DWORD kEntryBytes = 16 * 1024;
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kFileAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr DWORD kRootFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// One walk over a tree. The path (for the log and the spared paths) grows
// and shrinks in place as the walk goes down and up; every entry is opened
// relative to its folder's handle by its exact name and judged by its final
// path, so an entry swapped for a link meanwhile is never entered.
struct TreeWalk {
    MSIHANDLE install;
    const char16_t* const* spared;
    size_t sparedCount;
    ChildOpener opener;
    char16_t path[kTreePathChars];
    char16_t entryFinal[kFinalPathChars];  // the final path of the entry opened last
};

// A folder being emptied: its final path and a piece of its entries.
struct FolderLevel {
    char16_t final[kFinalPathChars];
    BYTE entries[kEntryBytes];
};

bool IsDotEntry(std::u16string_view name) { return name == u"." || name == u".."; }

bool IsSpared(const TreeWalk& walk) {
    for (size_t k = 0; k < walk.sparedCount; ++k) {
        if (walk.spared[k] && SamePathText(View(walk.path), View(walk.spared[k]), SameLetterAsFileSystem)) return true;
    }
    return false;
}

// Whether the opened entry is its folder's own (not reached through a
// link); refused with one log line, nothing in it touched, when not.
bool IsOwnEntry(TreeWalk& walk, HANDLE entry, const char16_t* folderFinal, std::u16string_view name) {
    if (FinalPathOf(entry, walk.entryFinal, kFinalPathChars) &&
        IsEntryOfFolder(View(folderFinal), name, View(walk.entryFinal), SameLetterAsFileSystem)) {
        return true;
    }
    LogLine(walk.install, u"DeleteFolderTree '%s' refused", walk.path);
    return false;
}

void TakeFile(TreeWalk& walk, HANDLE folder, const char16_t* folderFinal, std::u16string_view name,
              bool resetReadOnly) {
    FileHandle file;
    DWORD error = walk.opener.Open(folder, name.data(), name.size(), kFileAccess, kShareAll, false, file);
    if (error == ERROR_SUCCESS) {
        if (!IsOwnEntry(walk, file.Get(), folderFinal, name)) return;
        error = DeleteOpened(file.Get(), resetReadOnly);
    }
    if (error != ERROR_SUCCESS) LogLine(walk.install, u"DeleteFile %s error %u", walk.path, error);
}

void WalkFolder(TreeWalk& walk, HANDLE folder, size_t length);

// A folder entry: emptied (unless listed as a link: then only removed
// itself, which Windows does to the link) and removed.
void TakeFolder(TreeWalk& walk, HANDLE folder, const char16_t* folderFinal, size_t length, std::u16string_view name,
                bool link) {
    FileHandle entry;
    DWORD removeError = ERROR_SUCCESS;
    DWORD error =
        walk.opener.Open(folder, name.data(), name.size(), DELETE | kFolderAccess, kShareAll, true, entry);
    if (error == ERROR_SHARING_VIOLATION) {
        // Held open without delete sharing: its content still goes.
        removeError = error;
        error = walk.opener.Open(folder, name.data(), name.size(), kFolderAccess, kShareAll, true, entry);
    }
    if (error == ERROR_SUCCESS) {
        if (!IsOwnEntry(walk, entry.Get(), folderFinal, name)) return;
        if (!link) WalkFolder(walk, entry.Get(), length + 1 + name.size());
        error = removeError != ERROR_SUCCESS ? removeError : DeleteOpened(entry.Get(), false);
    }
    if (error != ERROR_SUCCESS) LogLine(walk.install, u"RemoveDirectory %s error %u", walk.path, error);
}

void TakeEntry(TreeWalk& walk, HANDLE folder, const char16_t* folderFinal, size_t length,
               const FILE_ID_BOTH_DIR_INFO& record) {
    const std::u16string_view name(U(record.FileName), record.FileNameLength / sizeof(char16_t));
    if (name.empty() || IsDotEntry(name)) return;
    char16_t* path = walk.path;
    if (length + 1 + name.size() > kTreeFolderChars) {
        // Cut to its first characters the path would name another entry.
        bool isFolder = (record.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        RefuseCutPath(walk.install, isFolder ? u"RemoveDirectory %s\\%s error %u" : u"DeleteFile %s\\%s error %u",
                      path, name);
        return;
    }
    path[length] = u'\\';
    for (size_t k = 0; k < name.size(); ++k) path[length + 1 + k] = name[k];
    path[length + 1 + name.size()] = 0;
    if (!IsSpared(walk)) {
        switch (ClassifyTreeEntry(record.FileAttributes)) {
            case TreeEntry::Folder: TakeFolder(walk, folder, folderFinal, length, name, false); break;
            case TreeEntry::FolderLink: TakeFolder(walk, folder, folderFinal, length, name, true); break;
            case TreeEntry::File: TakeFile(walk, folder, folderFinal, name, true); break;
            case TreeEntry::FileLink: TakeFile(walk, folder, folderFinal, name, false); break;
        }
    }
    path[length] = 0;
}

// Empties the open folder whose path walk.path holds (length characters)
// and whose final path walk.entryFinal holds.
void WalkFolder(TreeWalk& walk, HANDLE folder, size_t length) {
    FolderLevel* level = static_cast<FolderLevel*>(HeapAlloc(GetProcessHeap(), 0, sizeof(FolderLevel)));
    if (!level) {
        LogLine(walk.install, u"DeleteFolderTree '%s' error %u", walk.path,
                static_cast<unsigned>(ERROR_NOT_ENOUGH_MEMORY));
        return;
    }
    StringCchCopyW(level->final, kFinalPathChars, walk.entryFinal);
    for (bool restart = true; ReadFolderEntries(folder, restart, level->entries, kEntryBytes) == ERROR_SUCCESS;
         restart = false) {
        for (DWORD at = 0;;) {
            const auto& record = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(level->entries + at);
            TakeEntry(walk, folder, level->final, length, record);
            if (record.NextEntryOffset == 0) break;
            at += record.NextEntryOffset;
        }
    }
    HeapFree(GetProcessHeap(), 0, level);
}

enum class FolderPlace {
    NoFolder,   // nothing there, or a file: nothing to empty
    Own,        // a folder whose real location is the named one
    Link,       // a junction or folder symbolic link, opened as itself
    Elsewhere,  // below a link, a link that opened its target, or a place that cannot be checked
};

// Opens the given folder (without its trailing separator) once, without
// following a link, and judges what was opened: its final path (kept in
// walk.entryFinal) against the long form of the named one.
FolderPlace OpenTreeRoot(TreeWalk& walk, bool removeFolder, FileHandle& root, DWORD& openError,
                         DWORD& removeError) {
    const char16_t* folder = walk.path;
    removeError = ERROR_SUCCESS;
    root.Reset(CreateFileW(W(folder), kFolderAccess | (removeFolder ? DELETE : 0), kShareAll, nullptr, OPEN_EXISTING,
                           kRootFlags, nullptr));
    openError = root ? ERROR_SUCCESS : GetLastError();
    if (openError == ERROR_SHARING_VIOLATION && removeFolder) {
        removeError = openError;
        root.Reset(CreateFileW(W(folder), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING, kRootFlags, nullptr));
        openError = root ? ERROR_SUCCESS : GetLastError();
    }
    if (!root) {
        return openError == ERROR_FILE_NOT_FOUND || openError == ERROR_PATH_NOT_FOUND ? FolderPlace::NoFolder
                                                                                      : FolderPlace::Elsewhere;
    }
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(root.Get(), FileBasicInfo, &basic, sizeof basic)) return FolderPlace::Elsewhere;
    if ((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        openError = ERROR_DIRECTORY;
        return FolderPlace::NoFolder;
    }
    if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return FolderPlace::Link;
    if (!FinalPathOf(root.Get(), walk.entryFinal, kFinalPathChars)) return FolderPlace::Elsewhere;
    return IsNamedPlace(folder, walk.entryFinal) ? FolderPlace::Own : FolderPlace::Elsewhere;
}

// Removes the link given as the folder itself: what it points to is not the caller's.
bool RemoveRootLink(TreeWalk& walk, HANDLE root) {
    FileHandle link(ReOpenFile(root, DELETE | FILE_READ_ATTRIBUTES, kShareAll, kRootFlags));
    DWORD error = link ? DeleteOpened(link.Get(), false) : GetLastError();
    if (error == ERROR_SUCCESS) return true;
    LogLine(walk.install, u"RemoveDirectory %s error %u", walk.path, error);
    return false;
}

}  // namespace

void RefuseCutFolder(MSIHANDLE install, const char16_t* path) {
    RefuseCutPath(install, u"DeleteFolderTree '%s' error %u", path);
}

bool DeleteFolderTree(MSIHANDLE install, const char16_t* path, bool removeFolder, const char16_t* const* spared,
                      size_t sparedCount) {
    TreeWalk walk;
    walk.install = install;
    walk.spared = spared;
    walk.sparedCount = spared ? sparedCount : 0;
    bool refused = JudgeTreeRoot(View(path)) != PathVerdict::Allowed ||
                   JudgeFolderToChange(path) != PathVerdict::Allowed || !walk.opener.Load();
    FileHandle root;
    DWORD openError = ERROR_SUCCESS, removeError = ERROR_SUCCESS;
    if (!refused) {
        StringCchCopyW(walk.path, kTreePathChars, path);
        RemoveTrailingSeparator(walk.path);
        switch (OpenTreeRoot(walk, removeFolder, root, openError, removeError)) {
            case FolderPlace::NoFolder:
                if (removeFolder) LogLine(install, u"RemoveDirectory %s error %u", walk.path, openError);
                return true;
            case FolderPlace::Link: return RemoveRootLink(walk, root.Get());
            case FolderPlace::Elsewhere: refused = true; break;
            case FolderPlace::Own: break;
        }
    }
    if (refused) {
        LogLine(install, u"DeleteFolderTree '%s' refused", path);
        return false;
    }
    WalkFolder(walk, root.Get(), TextLength(walk.path));
    if (removeFolder) {
        DWORD error = removeError != ERROR_SUCCESS ? removeError : DeleteOpened(root.Get(), false);
        if (error != ERROR_SUCCESS) LogLine(install, u"RemoveDirectory %s error %u", walk.path, error);
    }
    return true;
}

}  // namespace kel
