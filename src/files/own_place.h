// What the DLL deletes, writes, replaces or grants it opens without
// following links and judges by what it opened: the object's final path is
// the named one, in full (a walk's child: its folder's final path and its
// name). Files it makes for its own use are created new, never taken over,
// and a file it puts at a path is one of its own renamed into place by its
// handle, never written through a name. Every caller opens such a path
// through these helpers.
#pragma once

#include <windows.h>

#include <cstddef>

#include "files/path_text.h"
#include "runtime/handles.h"
#include "text/text.h"

namespace kel {

// Room for a final path ("\\?\UNC\" in front included) of a path the DLL works on.
constexpr size_t kFinalPathChars = 2 * kPathChars;
// Any path the system can open (the "\\?\" form's limit): judgements and
// full forms work on texts this long, from the heap.
constexpr size_t kLongPathChars = 32768;
// What a refused open gives: the named path is a link, or not the place it names.
constexpr DWORD kRefusedPlace = ERROR_BAD_PATHNAME;
// Others may go on reading, writing and deleting what the DLL holds open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A path as the DLL acts on it, in the "\\?\" form that the system takes as
// written. A path in that form stays as it is; any other is normalised once
// by the system's rules (GetFullPathNameW: the current folder, "..", ".",
// "/", trailing dots and blanks) and written in that form. Every later call
// (the open, the judgement, the split into folder and name) takes that very
// text, so the DLL acts on the name its judgement saw, on every system.
class ActedPath {
public:
    ActedPath() = default;
    ~ActedPath();
    ActedPath(const ActedPath&) = delete;
    ActedPath& operator=(const ActedPath&) = delete;
    // 0, or the error: ERROR_NOT_ENOUGH_MEMORY, the normalisation's,
    // ERROR_FILENAME_EXCED_RANGE when it would not fit kLongPathChars,
    // ERROR_INVALID_NAME for a form that has no "\\?\" one.
    DWORD Take(const char16_t* path);
    // The text, in kLongPathChars of room.
    char16_t* Text() const { return text_; }

private:
    char16_t* text_ = nullptr;
};

// Letters compared as the file system compares names.
bool SameLetterAsFileSystem(char16_t a, char16_t b);

// The rule for a folder that an action empties, removes or opens to an
// account: JudgePathBelowRoot on its text, then on the system's full form of
// it (which resolves "..", trailing dots and blanks, and device names).
PathVerdict JudgeFolderToChange(const char16_t* path);

// The system's final path of an open handle ("\\?\C:\..."); false when it
// has none or it does not fit.
bool FinalPathOf(HANDLE handle, char16_t* out, size_t cch);

// What an opened object is, against the path it was opened by.
enum class Place {
    Own,        // the named place itself
    Link,       // a reparse point opened as itself (Windows)
    Elsewhere,  // reached through a link (Wine opens the target), or not to be checked
};

// A path names its place whole: what is a link, or lies below one, is
// elsewhere.
Place JudgeOpened(HANDLE handle, const char16_t* named);

// Whether a final path is the place a path names: its ActedPath text with
// short names spelled out. A "\\?\" path is its own place only as written:
// Wine's final paths drop trailing dots and blanks, so there such a name is
// never its own place and is refused, where Windows acts on it.
bool IsNamedPlace(const char16_t* named, const char16_t* final);

// Opens an existing file (flags FILE_ATTRIBUTE_NORMAL) or folder (flags
// FILE_FLAG_BACKUP_SEMANTICS, which opens a file too) by its ActedPath
// without following a link, with FILE_READ_ATTRIBUTES added to access, and
// judges it. Returns 0
// with the handle, kRefusedPlace (nothing held) for a link or another
// place, or the open's error.
DWORD OpenOwn(const char16_t* path, DWORD access, DWORD share, DWORD flags, FileHandle& out);

// Opens a file to write it: the existing one when it is its own place
// (nothing cut: the caller writes from the start and sets the end), or a new
// one. A name that is taken but cannot be opened (Wine's link to nowhere) or
// a new file that is not the named place (deleted again) is kRefusedPlace.
DWORD OpenOwnForWriting(const char16_t* path, DWORD access, DWORD share, FileHandle& out);

// Whether a file may be put at a destination: 0 when it is missing or its
// own file (held in existing, opened for its attributes), kRefusedPlace
// when it is a link or elsewhere. Other failures are left for the call
// that puts the file there to report (0). CheckDestination: the same,
// the file let go.
DWORD JudgeDestination(const char16_t* path, FileHandle& existing);
DWORD CheckDestination(const char16_t* path);

// Deletes what handle holds (opened with DELETE and FILE_READ_ATTRIBUTES;
// FILE_WRITE_ATTRIBUTES too for resetReadOnly). A read-only file is deleted
// without a change to its attributes, which all its hard links share, where
// the system can; elsewhere the attribute is cleared for the deletion and
// put back before the handle closes. Returns 0 or the error.
DWORD DeleteOpened(HANDLE handle, bool resetReadOnly);

// Deletes a named file: OpenOwn, then DeleteOpened. kRefusedPlace for a
// link or a file elsewhere, which stays.
DWORD DeleteOwnFile(const char16_t* path, bool resetReadOnly);

// Where a run of new names starts (NewFileNumber's start): apart for each
// process and moment, so that two callers seldom try the same names.
uint32_t FirstNewFileNumber();

// Creates a file of the DLL's own in folder ("\" behind it or not) as
// prefix, a number and ".tmp", trying the next number while a name is
// taken. Returns 0 with the handle and the path, or the error (path empty):
// ERROR_DIRECTORY for a missing folder, as the system's temporary names
// give it, ERROR_FILE_EXISTS when every name is taken.
DWORD CreateNewFile(const char16_t* folder, const char16_t* prefix, DWORD access, DWORD share, char16_t* path,
                    size_t cch, FileHandle& out);

// Opens, creates and renames the entries of an open folder by their exact
// names, relative to the folder's handle, without following links.
class ChildOpener {
public:
    // False when the system lacks the calls (nothing can be done relative to a folder).
    bool Load();
    // Opens name (length characters) inside folder: a folder entry or a file
    // entry, the other kind failing with the system's error. Returns 0 or the error.
    DWORD Open(HANDLE folder, const char16_t* name, size_t length, DWORD access, DWORD share, bool folderEntry,
               FileHandle& out) const;
    // Creates a new file of that name inside folder (a taken name, a link's
    // included, fails with ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS).
    DWORD Create(HANDLE folder, const char16_t* name, size_t length, DWORD access, DWORD share,
                 FileHandle& out) const;
    // Renames what file holds (opened with DELETE) to name inside folder,
    // replacing the entry of that name, a link itself and not its target.
    DWORD MoveInto(HANDLE file, HANDLE folder, const char16_t* name, size_t length) const;

private:
    DWORD Call(HANDLE folder, const char16_t* name, size_t length, DWORD access, DWORD share, ULONG disposition,
               ULONG options, FileHandle& out) const;
    void* create_ = nullptr;
    void* setInformation_ = nullptr;
    void* toError_ = nullptr;
};

// Copies source to target as CopyFileW(source, target, FALSE) does: what
// is at target is replaced, the copy keeps the source's attributes and
// last-write time, a hidden or read-only target fails with
// ERROR_ACCESS_DENIED and the source itself with ERROR_SHARING_VIOLATION.
// The copy is a new file of the DLL's own in target's folder (opened and
// judged whole), renamed over target by its handle: a link that comes to
// stand at target is replaced, never written through. kRefusedPlace when
// target is a link or elsewhere. A failure leaves target as it was.
DWORD CopyIntoPlace(const char16_t* source, const char16_t* target);

// Moves source to target as MoveFileExW with MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_COPY_ALLOWED does: renamed by its handle into target's folder
// on one volume, copied as CopyIntoPlace copies and then deleted on
// another. kRefusedPlace when source or target is a link or elsewhere.
DWORD MoveIntoPlace(const char16_t* source, const char16_t* target);

// Renews the file at path as a file of the DLL's own: its bytes,
// attributes and last-write time copied into a new file put in its place.
// What is then written at path by name (the profile functions) is the
// DLL's own. ERROR_FILE_NOT_FOUND when there is none.
DWORD RenewInPlace(const char16_t* path);

// Puts a new file of the DLL's own holding size bytes at path, replacing
// what is there; kRefusedPlace when path is a link or elsewhere.
DWORD CreateInPlace(const char16_t* path, const void* bytes, DWORD size);

// Reads the next entries of an open folder (the first ones with restart)
// as FILE_ID_BOTH_DIR_INFO records. Returns 0, ERROR_NO_MORE_FILES at the
// end, or the error.
DWORD ReadFolderEntries(HANDLE folder, bool restart, void* buffer, DWORD bytes);

}  // namespace kel
