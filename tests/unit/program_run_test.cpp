#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/program_run.h"

using namespace kel;

namespace {

std::u16string FlagsText(uint32_t flags) {
    return flags == kCreateNoWindow ? u"no window" : flags == kNoCreationFlags ? u"none" : u"other";
}

// The system as a plain record of what the runner asked of it.
class FakeHost final : public ProgramHost {
public:
    uint32_t startError = 0;
    bool exitReadable = true;
    uint32_t exitCode = 0;  // or the error of the read

    std::vector<std::u16string> calls;
    std::vector<std::u16string> logs;

    uint32_t Start(char16_t* line, uint32_t flags, ProgramWindow window, const char16_t* folder) override {
        calls.push_back(u"start " + std::u16string(line) + u", " + FlagsText(flags) + u", " +
                        (window == ProgramWindow::Hidden ? u"hidden" : u"shown") + u", in " +
                        (folder ? std::u16string(folder) : u"-"));
        return startError;
    }
    void Wait() override { calls.push_back(u"wait"); }
    bool ExitCode(uint32_t* code) override {
        calls.push_back(u"exit code");
        *code = exitCode;
        return exitReadable;
    }
    void Log(const char16_t* text) override { logs.push_back(text); }
};

uint32_t NoServiceIs1060(uint32_t code) { return code == 0xFFFFFFFFu ? 1060 : code; }

struct RunCase {
    const char* name;
    // The run as the caller describes it.
    const char16_t* logged;
    bool cut;
    uint32_t flags;
    const char16_t* folder;
    const char16_t* label;
    ExitCodeMapping map;
    // The system's answers.
    uint32_t startError;
    bool exitReadable;
    uint32_t exitCode;
    // What happened.
    uint32_t result;
    std::vector<std::u16string> calls;
    std::vector<std::u16string> logs;
};

TEST(ProgramRun, StartsWaitsAndLogsInTheProductsWords) {
    const std::u16string start = u"start \"C:\\P\\setup.exe\" /x, ";
    const RunCase cases[] = {
        {"success logs nothing", nullptr, false, kCreateNoWindow, nullptr, nullptr, nullptr, 0, true, 0, 0,
         {start + u"no window, hidden, in -", u"wait", u"exit code"}, {}},
        {"a non-zero exit code is the result", nullptr, false, kCreateNoWindow, nullptr, nullptr, nullptr, 0, true, 3,
         3, {start + u"no window, hidden, in -", u"wait", u"exit code"}, {u"\"C:\\P\\setup.exe\" /x returned 3"}},
        {"a start error is the result, nothing waited for", nullptr, false, kCreateNoWindow, nullptr, nullptr, nullptr,
         2, true, 0, 2, {start + u"no window, hidden, in -"}, {u"CreateProcess \"C:\\P\\setup.exe\" /x error 2"}},
        {"a cut line is not run", nullptr, true, kCreateNoWindow, nullptr, nullptr, nullptr, 0, true, 0, 206, {},
         {u"CreateProcess \"C:\\P\\setup.exe\" /x error 206"}},
        {"an exit code that cannot be read is no success", nullptr, false, kCreateNoWindow, nullptr, nullptr, nullptr,
         0, false, 6, 6, {start + u"no window, hidden, in -", u"wait", u"exit code"},
         {u"GetExitCodeProcess \"C:\\P\\setup.exe\" /x error 6"}},
        {"... also when the call set no error", nullptr, false, kCreateNoWindow, nullptr, nullptr, nullptr, 0, false, 0,
         31, {start + u"no window, hidden, in -", u"wait", u"exit code"}, {u"GetExitCodeProcess \"C:\\P\\setup.exe\" /x error 31"}},
        {"the mapped code is the one looked at and logged", nullptr, false, kCreateNoWindow, nullptr, nullptr,
         NoServiceIs1060, 0, true, 0xFFFFFFFFu, 1060, {start + u"no window, hidden, in -", u"wait", u"exit code"},
         {u"\"C:\\P\\setup.exe\" /x returned 1060"}},
        {"the logged copy stands for the line in the log", u"\"C:\\P\\setup.exe\" *", false, kCreateNoWindow, nullptr,
         nullptr, nullptr, 0, true, 5, 5, {start + u"no window, hidden, in -", u"wait", u"exit code"},
         {u"\"C:\\P\\setup.exe\" * returned 5"}},
        {"flags, folder and label", nullptr, false, kNoCreationFlags, u"C:\\Kel", u"32bit", nullptr, 2, true, 0, 2,
         {start + u"none, hidden, in C:\\Kel"}, {u"CreateProcess \"C:\\P\\setup.exe\" /x (32bit) error 2"}},
        {"the label stands behind the line when it returns", nullptr, false, kNoCreationFlags, nullptr, u"64bit",
         nullptr, 0, true, 4, 4, {start + u"none, hidden, in -", u"wait", u"exit code"},
         {u"\"C:\\P\\setup.exe\" /x (64bit) returned 4"}},
    };
    for (const RunCase& c : cases) {
        std::u16string line = u"\"C:\\P\\setup.exe\" /x";
        FakeHost host;
        host.startError = c.startError;
        host.exitReadable = c.exitReadable;
        host.exitCode = c.exitCode;
        ProgramLine program(&line[0]);
        program.Cut(c.cut).Flags(c.flags).Folder(c.folder).Label(c.label);
        if (c.logged) program.LoggedAs(c.logged);
        ProgramRun run(host, program);
        EXPECT_EQ(run.Run(c.map), c.result) << c.name;
        EXPECT_EQ(host.calls, c.calls) << c.name;
        EXPECT_EQ(host.logs, c.logs) << c.name;
        EXPECT_EQ(line, u"\"C:\\P\\setup.exe\" /x") << c.name;
    }
}

TEST(ProgramRun, AProgramTheCallerWatchedIsOnlyAskedForItsExitCode) {
    std::u16string line = u"setup.exe";
    FakeHost host;
    host.exitCode = 1223;
    ProgramRun run(host, ProgramLine(&line[0]));
    EXPECT_EQ(run.Start(), 0u);
    EXPECT_EQ(run.Ended(), 1223u);
    const std::vector<std::u16string> calls = {u"start setup.exe, no window, hidden, in -", u"exit code"};
    EXPECT_EQ(host.calls, calls);
    const std::vector<std::u16string> logs = {u"setup.exe returned 1223"};
    EXPECT_EQ(host.logs, logs);
}

TEST(ProgramRun, TheLogShowsNoPasswordArgumentAndTheProgramGetsTheLineUnchanged) {
    const std::u16string given = u"\"C:\\P\\setup.exe\" /password=\"Secret 1\" /q";
    for (uint32_t startError : {0u, 2u}) {
        std::u16string line = given;
        FakeHost host;
        host.startError = startError;
        host.exitCode = 3;
        ProgramRun run(host, ProgramLine(&line[0]).Label(u"32bit"));
        run.Run();
        ASSERT_FALSE(host.calls.empty());
        EXPECT_EQ(host.calls[0], u"start " + given + u", no window, hidden, in -");
        const std::u16string shown = u"\"C:\\P\\setup.exe\" /password=\"********\" /q (32bit)";
        const std::vector<std::u16string> logs = {startError ? u"CreateProcess " + shown + u" error 2"
                                                             : shown + u" returned 3"};
        EXPECT_EQ(host.logs, logs);
    }
}

TEST(ProgramRun, ALongLineIsLoggedCutToALogLine) {
    std::u16string line(12000, u'x');
    FakeHost host;
    host.startError = 2;
    ProgramRun run(host, ProgramLine(&line[0]));
    run.Run();
    ASSERT_EQ(host.logs.size(), 1u);
    EXPECT_EQ(host.logs[0], u"CreateProcess " + std::u16string(kLogChars - 1 - 14, u'x'));
    EXPECT_EQ(line.size(), 12000u);
}

}  // namespace
