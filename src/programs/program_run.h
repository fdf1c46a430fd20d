// Running one of the programs the actions start (testers, setup programs,
// the mirror package, the package's own command lines, the registration
// tool, Notepad): the line, the copy of it that may be logged, the creation
// flags and the folder, and the log lines of a run in the product's words,
// written over an injected system so that every path is tested natively.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/windows_values.h"
#include "text/text.h"

namespace kel {

// Creation flags the runs use: kCreateNoWindow, or none.
constexpr uint32_t kNoCreationFlags = 0;
// The error of a line its buffer cut.
constexpr uint32_t kErrorLineTooLong = kErrorFilenameExcedRange;

// How a started program's first window comes up.
enum class ProgramWindow {
    // Asked to stay hidden (STARTF_USESHOWWINDOW, SW_HIDE): a program of the
    // system account never shows on the desktop of a user who started a repair.
    Hidden,
    // As the program asks (a zeroed STARTUPINFOW): only for what the user
    // asked to see, the joined log.
    AsItAsks,
};

// What the runner needs of the system.
class ProgramHost {
public:
    // CreateProcessW with no application name, the line (writable, passed
    // unchanged), no inherited handles, the flags, the caller's environment,
    // folder as current folder (nullptr: the caller's own) and a
    // STARTUPINFOW with its size set that asks for the window as given;
    // the thread handle is closed at once. 0 or the error of the start.
    virtual uint32_t Start(char16_t* line, uint32_t creationFlags, ProgramWindow window,
                           const char16_t* folder) = 0;
    // Waits for the started program without a time limit.
    virtual void Wait() = 0;
    // The started program's exit code; false, with the error of the call in
    // *code, when it cannot be read.
    virtual bool ExitCode(uint32_t* code) = 0;
    // Adds a ready text to the installation log.
    virtual void Log(const char16_t* text) = 0;

protected:
    ~ProgramHost() = default;
};

// One program to run, described by name:
//   ProgramLine(line).LoggedAs(masked).Folder(folder)
struct ProgramLine {
    explicit ProgramLine(char16_t* text) : line(text) {}

    // The copy of the line that may be logged (secrets the caller knows
    // already starred); without one the line itself is logged.
    ProgramLine& LoggedAs(const char16_t* copy) {
        logged = copy;
        return *this;
    }
    // A line its buffer cut would run in a shape nobody built: it is not run.
    ProgramLine& Cut(bool wasCut) {
        cut = wasCut;
        return *this;
    }
    ProgramLine& Flags(uint32_t creationFlags) {
        flags = creationFlags;
        return *this;
    }
    ProgramLine& Folder(const char16_t* currentFolder) {
        folder = currentFolder;
        return *this;
    }
    // A label the log lines name in parentheses behind the line.
    ProgramLine& Label(const char16_t* text) {
        label = text;
        return *this;
    }

    char16_t* line;
    const char16_t* logged = nullptr;
    bool cut = false;
    uint32_t flags = kCreateNoWindow;
    const char16_t* folder = nullptr;
    const char16_t* label = nullptr;
};

// A mapping of the exit code before it is looked at (nullptr: none).
using ExitCodeMapping = uint32_t (*)(uint32_t exitCode);

// One run, its program's window hidden. Its log lines, with the logged copy (and the label) for %s; the
// copy shows no value of an argument named as a password (argument_mask.h):
//   "CreateProcess %s error %u"      the program could not be started (206: its line was cut)
//   "%s returned %u"                 it ended with a non-zero exit code
//   "GetExitCodeProcess %s error %u" its exit code could not be read
class ProgramRun {
public:
    ProgramRun(ProgramHost& host, const ProgramLine& line);
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Starts the program: 0, or the error of the start, logged.
    uint32_t Start();
    // After Start: waits for the program without a time limit, then Ended.
    uint32_t Finish(ExitCodeMapping map = nullptr);
    // After Start, once the program has ended (or was waited for by the
    // caller): its exit code, mapped, logged when it is not 0; or the error
    // of reading it, logged. Never 0 for a code that could not be read.
    uint32_t Ended(ExitCodeMapping map = nullptr);
    // Start, then Finish: 0, the error of the start, or the exit code.
    uint32_t Run(ExitCodeMapping map = nullptr);

private:
    void LogRun(const char16_t* format, uint32_t code);

    ProgramHost& host_;
    ProgramLine line_;
    uint32_t startError_ = 0;
    bool started_ = false;
    char16_t logged_[kLogChars];
};

}  // namespace kel
