// How the programs KelUtil.dll starts are asked to show their first window.
// Every start goes through the DLL's CreateProcessW; here each one runs the
// stand-in kelStartupRecord in place of its program, with the DLL's own
// flags, folder and STARTUPINFO, and the stand-in writes down what it got.
#include "service_helpers.h"
#include "support/wine_test.h"

#include <cstdio>

using namespace kelt;

namespace {

// The line "flags=0x.. show=.." the stand-in writes for one start.
struct Seen {
    DWORD flags = 0;
    unsigned show = 0;
};

std::vector<Seen> ReadSeen(const std::wstring& record) {
    std::vector<Seen> seen;
    std::string text = ReadBytes(record);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        Seen one;
        unsigned long flags = 0;
        if (std::sscanf(text.c_str() + at, "flags=0x%lx show=%u", &flags, &one.show) == 2) {
            one.flags = static_cast<DWORD>(flags);
            seen.push_back(one);
        }
        at = end + 1;
    }
    return seen;
}

// Runs the stand-in for every program the DLL starts while one lives.
class StandInStarts {
public:
    explicit StandInStarts(const std::wstring& record)
        : line_(L"\"" + BinPath(L"kelStartupRecord.exe") + L"\" \"" + record + L"\"") {
        current_ = this;
        real_ = reinterpret_cast<CreateProcessFn>(kelh::ReplaceImport(
            kelh::KelUtilModule(), "kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&StandIn)));
    }
    ~StandInStarts() {
        for (HANDLE process : running_) CloseHandle(process);
        if (real_) {
            kelh::ReplaceImport(kelh::KelUtilModule(), "kernel32.dll", "CreateProcessW",
                                reinterpret_cast<void*>(real_));
        }
        current_ = nullptr;
    }
    StandInStarts(const StandInStarts&) = delete;
    StandInStarts& operator=(const StandInStarts&) = delete;
    bool Hooked() const { return real_ != nullptr; }
    // The command lines the DLL asked for.
    const std::vector<std::wstring>& Asked() const { return asked_; }
    // Waits for the stand-ins that were started (the log viewer is not waited for by the DLL).
    void WaitForAll() const {
        for (HANDLE process : running_) WaitForSingleObject(process, 30000);
    }

private:
    using CreateProcessFn = decltype(&CreateProcessW);
    static BOOL WINAPI StandIn(LPCWSTR application, LPWSTR command, LPSECURITY_ATTRIBUTES process,
                               LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                               LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started) {
        current_->asked_.push_back(command ? command : L"");
        std::vector<wchar_t> line(current_->line_.begin(), current_->line_.end());
        line.push_back(0);
        BOOL ok = current_->real_(application, line.data(), process, thread, inherit, flags, environment, folder,
                                  startup, started);
        HANDLE copy = nullptr;
        if (ok && DuplicateHandle(GetCurrentProcess(), started->hProcess, GetCurrentProcess(), &copy, SYNCHRONIZE,
                                  FALSE, 0))
            current_->running_.push_back(copy);
        return ok;
    }
    static StandInStarts* current_;
    CreateProcessFn real_ = nullptr;
    std::wstring line_;
    std::vector<std::wstring> asked_;
    std::vector<HANDLE> running_;
};

StandInStarts* StandInStarts::current_ = nullptr;

}  // namespace

// A program started with a zeroed STARTUPINFO shows its first window as
// it asks (Wine hands such a program wShowWindow 1, SW_SHOWNORMAL): during
// a repair that a user started, a window of the system account on that
// user's desktop. Every program the actions start is asked to hide it;
// only the joined log's viewer, which the user asked to see, is shown.
TEST(ProgramWindow, EveryStartedProgramIsAskedToHideItsWindowAndOnlyTheLogViewerShows) {
    TempFolder folder;
    const std::wstring dir = folder.Path() + L"\\";
    const std::wstring program = Quoted(folder / L"program.exe");
    struct Case {
        const char* action;
        std::wstring data;
        bool hidden;
    } cases[] = {
        // The setup program of the main service.
        {"kelInstallServiceMsi",
         L"KelWindowMain|" + program + L"|" + dir + L"|Installing|Downloading|Preparing|[1] of [3]|bytes|KB|MB|GB|" +
             dir,
         true},
        // The web service's registering program.
        {"kelInstallWebServiceMsi", L"KelWindowWeb|" + program, true},
        // The mirror package unpacking itself.
        {"kelUnpackMirrorMsi", folder / L"mirror.exe|" + folder / L"mirror.exe.md5|" + folder / L"kept.exe|Other|" +
                                   folder / L"mirror", true},
        // The package's own command line.
        {"kelStartWithoutConsoleMsi", program + L" /x", true},
        // The script engine's registration, once per side.
        {"kelRegisterVBSMsi", L"", true},
        // The joined log, opened for the user who asked for it.
        {"kelOpenLogMsi", L"", false},
    };
    for (const Case& c : cases) {
        const std::wstring record = folder / (kelh::Wide(c.action) + L".txt");
        StandInStarts starts(record);
        ASSERT_TRUE(starts.Hooked());
        {
            Session s;
            s.SetData(c.data);
            s.Call(c.action);
        }
        ASSERT_FALSE(starts.Asked().empty()) << c.action << " started nothing";
        starts.WaitForAll();
        const std::vector<Seen> seen = ReadSeen(record);
        // Each start that was asked for ran the stand-in, which wrote one line.
        ASSERT_EQ(seen.size(), starts.Asked().size()) << c.action;
        for (const Seen& one : seen) {
            EXPECT_EQ((one.flags & STARTF_USESHOWWINDOW) != 0, c.hidden)
                << c.action << " flags 0x" << std::hex << one.flags;
            if (c.hidden) EXPECT_EQ(one.show, static_cast<unsigned>(SW_HIDE)) << c.action;
        }
    }
}
