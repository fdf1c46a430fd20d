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

// Creates a file under its exact name (through "\\?\", so that a name the
// Windows path rules would fold, "db.sdf." or "db.sdf ", is made as it is).
bool MakeExactFile(const std::wstring& path, const std::string& bytes);

// Makes link a hard link of file. True when it exists.
bool MakeHardLink(const std::wstring& file, const std::wstring& link);

// The Unix mode bits of a path as octal text ("700"), through stat: Wine
// keeps no access lists but turns a grant into mode bits. Empty on failure.
std::string UnixMode(const std::wstring& path);
bool SetUnixMode(const std::wstring& path, const std::string& octal);

// Plants a file holding bytes under every name the system's temporary
// names take in folder ("kel1.tmp" to "kelFFFF.tmp"), through Unix: quick
// where Wine would take minutes. RemovePlanted takes them away again.
bool PlantEveryTemporaryName(const std::wstring& folder, const std::string& bytes);
bool RemovePlanted(const std::wstring& folder);
// How many of those names hold exactly bytes.
size_t CountPlanted(const std::wstring& folder, const std::string& bytes);

// A second process that races an action as an attacker would: a Unix
// process (python3), since Wine makes no links of its own. Its script and
// its stop, ready and report marks go into the work folder.
class SecondProcess {
public:
    ~SecondProcess();
    SecondProcess(const SecondProcess&) = delete;
    SecondProcess& operator=(const SecondProcess&) = delete;
    // True once the process runs (and watches, where it watches).
    bool Started() const { return started_; }
    // Stops it and waits for its report (-1: it did not report).
    long Stop();

protected:
    // Runs script (saved as work\stem.py) with the marks, then arguments.
    SecondProcess(const std::wstring& work, const std::wstring& stem, const char* script,
                  const std::wstring& arguments);

private:
    std::wstring stem_;
    bool started_ = false;
    bool stopped_ = false;
};

// Keeps swapping a folder for a link to another folder and back while it
// lives: the folder renamed away, a link put in its place, a pause, the
// link taken out and the folder put back. Stop waits until it has put back
// what is left of the folder and gives the swaps it made.
class LinkSwapper : public SecondProcess {
public:
    LinkSwapper(const std::wstring& folder, const std::wstring& target, const std::wstring& work);
};

// Puts a link to target at folder\name the moment an action touches that
// name (opens or closes it, deletes or renames it), once, as an attacker
// watching the folder's change notifications (the kernel's inotify) would.
// As a normal user it may replace only what it made itself: a missing name,
// or (own) a file it puts there first, holding "attacker". Stop gives 1
// when it planted its link, 0 when not.
class LinkPlanter : public SecondProcess {
public:
    LinkPlanter(const std::wstring& folder, const std::wstring& name, const std::wstring& target, bool own,
                const std::wstring& work);
};

// Swaps folder for a link to target the moment a file is renamed into it
// under name (a file put in place), once, as an attacker watching the
// folder's change notifications would; puts the folder back at Stop, which
// gives 1 when it swapped, 0 when not.
class FolderSwapperOnArrival : public SecondProcess {
public:
    FolderSwapperOnArrival(const std::wstring& folder, const std::wstring& name, const std::wstring& target,
                           const std::wstring& work);
};

// The desktop shared by all users, on which the shortcut actions work.
std::wstring SharedDesktop();
// A shortcut name of the test's own ("keltest-...-<tag>.lnk") for what it
// puts on a desktop.
std::wstring OwnShortcutName(const wchar_t* tag);

// A folder of the machine on another volume than the temporary folder
// (under Wine the Linux shared-memory file system, "Z:\dev\shm"), in
// which a test makes a folder of its own; empty where there is none.
std::wstring AnotherVolume();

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
