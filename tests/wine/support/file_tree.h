// Helpers of the file-action tests: build a tree of files and folders,
// list what is left of it, and reach the Unix side of Wine (paths,
// symbolic links, drive letters). Every path stays below the test's own
// temporary folder.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kelt {

// Creates the entries below root: a name ending in "\" is a folder, any
// other a file holding its own name. Parent folders are made as needed.
bool MakeTree(const std::wstring& root, const std::vector<std::wstring>& entries);

// Every entry below root as a path relative to it, folders with a trailing
// "\", sorted; links are listed, not entered.
std::vector<std::wstring> ListTree(const std::wstring& root);

// Sets or clears the read-only attribute.
bool SetReadOnly(const std::wstring& path, bool readOnly);

// The Unix path of a Windows path under Wine (empty when there is none).
std::string UnixPath(const std::wstring& path);

// Makes root (whose parent must exist) and a folder below it whose path has exactly length characters
// (through the "\\?\" form, so that any length can be made) and returns
// that path without the prefix; empty on failure.
std::wstring MakeLongFolder(const std::wstring& root, size_t length);

// Makes link a symbolic link to target: on Wine a Unix one (Wine lists a
// link to a folder as a folder with FILE_ATTRIBUTE_REPARSE_POINT), on
// Windows its own. True when the link exists.
bool MakeSymbolicLink(const std::wstring& target, const std::wstring& link);

// Removes a link made by MakeSymbolicLink, never its target (the test's
// temporary folder would otherwise keep it). True when it is gone.
bool RemoveSymbolicLink(const std::wstring& link);

// A drive letter of the prefix mapped onto a folder of the test for its
// lifetime, and the current folder moved to its root: a path that resolves
// against the current drive's root then lands inside the test's folder.
// Declare it after the folder it maps: its end waits a second before the
// folder may go.
class DriveOnFolder {
public:
    DriveOnFolder(wchar_t letter, const std::wstring& folder);
    ~DriveOnFolder();
    DriveOnFolder(const DriveOnFolder&) = delete;
    DriveOnFolder& operator=(const DriveOnFolder&) = delete;
    // True when the drive's root shows the folder and is the current folder.
    bool Ready() const { return ready_; }
    std::wstring Root() const { return std::wstring(1, letter_) + L":\\"; }

private:
    wchar_t letter_;
    std::string link_;
    std::wstring previous_;
    bool ready_ = false;
};

}  // namespace kelt
