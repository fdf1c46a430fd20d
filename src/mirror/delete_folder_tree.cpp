#include "mirror/delete_folder_tree.h"

#include "mirror/folder_tree_rules.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "runtime/wide.h"

namespace kel {

static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY, "directory attribute");
static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT, "reparse point attribute");

namespace {

// The folder, "\*" behind it for the enumeration, and the NUL.
constexpr size_t kTreePathChars = kTreeFolderChars + 3;
// Room for the system's full form of a path that passed the first judgement.
constexpr size_t kFullPathChars = 2 * kPathChars;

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

bool IsSpared(const TreeWalk& walk) {
    for (size_t k = 0; k < walk.sparedCount; ++k) {
        if (walk.spared[k] &&
            CompareStringOrdinal(W(walk.path), -1, W(walk.spared[k]), -1, TRUE) == CSTR_EQUAL) {
            return true;
        }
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

void RemoveTreeFolder(TreeWalk& walk) {
    if (!RemoveDirectoryW(W(walk.path))) {
        LogLine(walk.install, u"RemoveDirectory %s error %u", walk.path, GetLastError());
    }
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

TreeRootVerdict JudgeWithSystemForm(const char16_t* path) {
    TreeRootVerdict verdict = JudgeTreeRoot(View(path));
    if (verdict != TreeRootVerdict::Allowed) return verdict;
    // The system's own resolution of "..", trailing dots and blanks must not reach a root either.
    wchar_t full[kFullPathChars];
    DWORD n = GetFullPathNameW(W(path), kFullPathChars, full, nullptr);
    if (n == 0 || n >= kFullPathChars) return TreeRootVerdict::TooLong;
    return JudgeTreeRoot(View(U(full)));
}

}  // namespace

void DeleteFolderTree(MSIHANDLE install, const char16_t* path, bool removeFolder, const char16_t* const* spared,
                      size_t sparedCount) {
    if (JudgeWithSystemForm(path) != TreeRootVerdict::Allowed) {
        LogLine(install, u"DeleteFolderTree '%s' refused", path);
        return;
    }
    TreeWalk walk;
    walk.install = install;
    walk.spared = spared;
    walk.sparedCount = spared ? sparedCount : 0;
    StringCchCopyW(walk.path, kTreePathChars, path);
    size_t length = TextLength(walk.path);
    if (length > 0 && walk.path[length - 1] == u'\\') walk.path[--length] = 0;
    WalkFolder(walk, length, removeFolder);
}

}  // namespace kel
