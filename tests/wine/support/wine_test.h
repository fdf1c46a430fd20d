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
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder without a trailing backslash.
    const std::wstring& Path() const { return path_; }
    // Path() + "\" + name.
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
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

}  // namespace kelt
