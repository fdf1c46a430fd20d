#include "mirror/delete_folder_tree.h"

#include "mirror/folder_tree_rules.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "runtime/wide.h"

namespace kel {

namespace {

// The folder, "\*" behind it for the enumeration, and the NUL.
constexpr size_t kTreePathChars = kTreeFolderChars + 3;
// Room for the system's full, long and final forms of a folder that passed
// the first judgement ("\\?\UNC\" in front of a final path included).
constexpr size_t kLocationChars = 2 * kPathChars;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kFinalPathFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;

// One walk over a tree. The path grows and shrinks in place as the walk
// goes down and up, and one find record serves every level, because each
// level has read its entry before it goes deeper.
struct TreeWalk {
    MSIHANDLE install;
    const char16_t* const* spared;
    size_t sparedCount;
    char16_t path[kTreePathChars];
    WIN32_FIND_DATAW entry;
};

bool IsDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Letters compared as the file system compares names.
bool SameLetterAsFileSystem(char16_t a, char16_t b) {
    return CompareStringOrdinal(W(&a), 1, W(&b), 1, TRUE) == CSTR_EQUAL;
}

bool IsSpared(const TreeWalk& walk) {
    for (size_t k = 0; k < walk.sparedCount; ++k) {
        if (walk.spared[k] && SamePathText(View(walk.path), View(walk.spared[k]), SameLetterAsFileSystem)) return true;
    }
    return false;
}

void DeleteTreeFile(TreeWalk& walk, bool mayResetAttributes) {
    if (DeleteFileW(W(walk.path))) return;
    // A link's attributes are left alone: changing them may reach its target.
    if (!mayResetAttributes) {
        LogLine(walk.install, u"DeleteFile %s error %u", walk.path, GetLastError());
        return;
    }
    if (!SetFileAttributesW(W(walk.path), FILE_ATTRIBUTE_NORMAL)) {
        LogLine(walk.install, u"SetFileAttributes %s error %u", walk.path, GetLastError());
        return;
    }
    if (!DeleteFileW(W(walk.path))) LogLine(walk.install, u"DeleteFile %s error %u", walk.path, GetLastError());
}

bool RemoveTreeFolder(TreeWalk& walk) {
    if (RemoveDirectoryW(W(walk.path))) return true;
    LogLine(walk.install, u"RemoveDirectory %s error %u", walk.path, GetLastError());
    return false;
}

// Empties the folder held in walk.path (length characters) and removes it
// when asked to; walk.path holds the folder again on return.
void WalkFolder(TreeWalk& walk, size_t length, bool removeFolder) {
    char16_t* path = walk.path;
    path[length] = u'\\';
    path[length + 1] = u'*';
    path[length + 2] = 0;
    FindHandle find(FindFirstFileW(W(path), &walk.entry));
    path[length] = 0;
    if (find) {
        do {
            const wchar_t* name = walk.entry.cFileName;
            if (IsDotEntry(name)) continue;
            size_t nameLength = TextLength(U(name));
            if (length + 1 + nameLength > kTreeFolderChars) {
                // Cut to its first characters the path would name another entry.
                bool folder = (walk.entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                LogLine(walk.install, folder ? u"RemoveDirectory %s\\%s error %u" : u"DeleteFile %s\\%s error %u",
                        path, U(name), static_cast<unsigned>(ERROR_FILENAME_EXCED_RANGE));
                continue;
            }
            path[length] = u'\\';
            StringCchCopyW(path + length + 1, kTreePathChars - length - 1, U(name));
            if (!IsSpared(walk)) {
                switch (ClassifyTreeEntry(walk.entry.dwFileAttributes)) {
                    case TreeEntry::Folder: WalkFolder(walk, length + 1 + nameLength, true); break;
                    case TreeEntry::FolderLink: RemoveTreeFolder(walk); break;
                    case TreeEntry::File: DeleteTreeFile(walk, true); break;
                    case TreeEntry::FileLink: DeleteTreeFile(walk, false); break;
                }
            }
            path[length] = 0;
        } while (FindNextFileW(find.Get(), &walk.entry));
    }
    if (removeFolder) RemoveTreeFolder(walk);
}

enum class FolderPlace {
    NoFolder,   // nothing there, or a file: the walk finds nothing to enumerate
    Own,        // a folder whose real location is the named one
    Link,       // a junction or folder symbolic link
    Elsewhere,  // below a link, or a place that cannot be checked
};

// Where the folder (without its trailing separator) really is: the system's
// final path of the opened folder against the long form of the named one.
FolderPlace LocateFolder(const char16_t* folder) {
    DWORD attributes = GetFileAttributesW(W(folder));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderPlace::NoFolder
                                                                              : FolderPlace::Elsewhere;
    }
    switch (ClassifyTreeEntry(attributes)) {
        case TreeEntry::FolderLink: return FolderPlace::Link;
        case TreeEntry::File:
        case TreeEntry::FileLink: return FolderPlace::NoFolder;
        case TreeEntry::Folder: break;
    }
    // Opened through any link, so that a folder swapped for a link meanwhile shows its target.
    FileHandle opened(CreateFileW(W(folder), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!opened) return FolderPlace::Elsewhere;
    wchar_t final[kLocationChars], full[kLocationChars], spelled[kLocationChars];
    DWORD n = GetFinalPathNameByHandleW(opened.Get(), final, kLocationChars, kFinalPathFlags);
    if (n == 0 || n >= kLocationChars) return FolderPlace::Elsewhere;
    n = GetFullPathNameW(W(folder), kLocationChars, full, nullptr);
    if (n == 0 || n >= kLocationChars) return FolderPlace::Elsewhere;
    // Short (8.3) names in the named path are spelled out as the final path spells them.
    n = GetLongPathNameW(full, spelled, kLocationChars);
    const wchar_t* named = n > 0 && n < kLocationChars ? spelled : full;
    return SameLocation(View(U(named)), View(U(final)), SameLetterAsFileSystem) ? FolderPlace::Own
                                                                                 : FolderPlace::Elsewhere;
}

}  // namespace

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

void RefuseCutFolder(MSIHANDLE install, const char16_t* path) {
    LogLine(install, u"DeleteFolderTree '%s' error %u", path, static_cast<unsigned>(ERROR_FILENAME_EXCED_RANGE));
}

bool DeleteFolderTree(MSIHANDLE install, const char16_t* path, bool removeFolder, const char16_t* const* spared,
                      size_t sparedCount) {
    TreeWalk walk;
    walk.install = install;
    walk.spared = spared;
    walk.sparedCount = spared ? sparedCount : 0;
    bool refused =
        JudgeTreeRoot(View(path)) != PathVerdict::Allowed || JudgeFolderToChange(path) != PathVerdict::Allowed;
    if (!refused) {
        StringCchCopyW(walk.path, kTreePathChars, path);
        RemoveTrailingSeparator(walk.path);
        switch (LocateFolder(walk.path)) {
            // Only the link goes: what it points to is not the caller's.
            case FolderPlace::Link: return RemoveTreeFolder(walk);
            case FolderPlace::Elsewhere: refused = true; break;
            case FolderPlace::NoFolder:
            case FolderPlace::Own: break;
        }
    }
    if (refused) {
        LogLine(install, u"DeleteFolderTree '%s' refused", path);
        return false;
    }
    WalkFolder(walk, TextLength(walk.path), removeFolder);
    return true;
}

}  // namespace kel
