// Helpers of the Wine suite: the installer session of the harness, a
// temporary folder of the test's own, file bytes, and handle counting.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

namespace kelt {

using kelh::Message;
using kelh::PackageOptions;
using kelh::Session;

// A fresh folder below the temporary folder, removed with everything in it
// when the test ends. Tests that write or delete stay inside it.
class TempFolder {
public:
    TempFolder();
    // A fresh folder below parent instead (none when parent is empty).
    explicit TempFolder(const std::wstring& parent);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder without a trailing backslash (empty when none was made).
    const std::wstring& Path() const { return path_; }
    // Path() + "\" + name.
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// Makes folder the process's current folder for a scope.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::wstring previous_;
};

std::string ReadBytes(const std::wstring& path);
bool WriteBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);
// UTF-16LE bytes of a text, with or without the mark FF FE.
std::string Utf16Bytes(const std::wstring& text, bool mark = true);

// Installer handles left open by fn beyond those an idle session leaves:
// both are counted with MsiCloseAllHandles after the session is closed.
int InstallerHandlesLeftBy(const std::function<void(Session&)>& fn);

// Kernel handles that repeated runs of fn leave behind: fn runs once to warm
// up, then the count is taken before and after `rounds` more runs.
long KernelHandlesLeftBy(const std::function<void()>& fn, int rounds = 5);

// True when some log line of the session contains needle.
bool LogsContain(const Session& session, const std::wstring& needle);

// A program of the build (fixtures, the runner) beside the test program.
std::wstring BinPath(const std::wstring& file);

// What a program started by RunProgram did: its exit code (0xFFFFFFFF when
// it could not start) and what it wrote to its output and error output.
struct ProgramResult {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;
};
// Runs a program with a command line, without a window, waits for its end
// and gives its exit code and output (through a file: a process it leaves
// behind never holds the test).
ProgramResult RunProgram(const std::wstring& program, const std::wstring& arguments);

// Ends the Notepads this program started (kelOpenLogMsi shows the joined
// log in one; without a display Wine's Notepad ends at once, one that does
// not is ended here), so that nothing outlives the test holding its output.
void EndStartedNotepads();

// The two kinds of Windows the suite runs on (ctest runs every program in
// both): on 64-bit Windows this 32-bit program runs under WoW64, with
// file-system and registry redirection; 32-bit Windows has neither.
bool On64BitWindows();

// True under Wine. Where Wine differs from Windows a test states both, in
// one expectation: EXPECT_EQ(value, OnWine() ? what Wine does : what
// Windows does), with a comment saying what Wine lacks.
bool OnWine();

// Switches this thread's file-system redirection off for a scope on 64-bit
// Windows, so that the system folder is the native one, as 64-bit programs
// see it; does nothing on 32-bit Windows, which has one system folder.
class NativeFileSystem {
public:
    NativeFileSystem();
    ~NativeFileSystem();
    NativeFileSystem(const NativeFileSystem&) = delete;
    NativeFileSystem& operator=(const NativeFileSystem&) = delete;
    // True when redirection is off (only on 64-bit Windows).
    bool Active() const { return active_; }

private:
    PVOID previous_ = nullptr;
    bool active_ = false;
};

}  // namespace kelt
