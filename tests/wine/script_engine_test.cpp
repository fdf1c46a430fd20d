// The script-engine registration and the console-less start, through the
// DLL's exports, with Wine's real registration tool, registry and processes.
#include "support/tester_bed.h"
#include "support/wine_test.h"
#include "system/script_engine.h"
#include "system/script_engine_rules.h"

using namespace kelt;

namespace {

const wchar_t kClassKey[] = L"SOFTWARE\\Classes\\CLSID\\{B54F3741-5B07-11CF-A4B0-00AA004A55E8}";

bool ClassKeyExists(REGSAM view) {
    HKEY key = nullptr;
    LONG r = RegOpenKeyExW(HKEY_CURRENT_USER, kClassKey, 0, KEY_READ | view, &key);
    if (r == ERROR_SUCCESS) RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

// The per-user classes as each kind of Windows has them: 64-bit Windows
// keeps the 32-bit programs' class registrations apart, below
// "Wow6432Node". A new Wine prefix lacks that key, and Wine keeps the two
// views apart only once it exists.
void PrepareUserClasses() {
    if (!On64BitWindows()) return;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Classes\\Wow6432Node\\CLSID", 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void CreateClassKey(REGSAM view) {
    HKEY key = nullptr;
    std::wstring path = std::wstring(kClassKey) + L"\\InprocServer32";
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const wchar_t value[] = L"C:\\users\\root\\vbscript.dll";
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
    RegCloseKey(key);
}

// The machine of a program's PE header as this thread sees the file.
WORD MachineOf(const std::wstring& path) {
    std::string bytes = ReadBytes(path);
    if (bytes.size() < 0x40) return 0;
    DWORD at = *reinterpret_cast<const DWORD*>(bytes.data() + 0x3C);
    if (bytes.size() < at + 6) return 0;
    return *reinterpret_cast<const WORD*>(bytes.data() + at + 4);
}

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH];
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

// Every program KelUtil.dll starts while one lives: the command line and
// the machine of the registration tool its thread saw in the system folder
// at that moment (the native one only with redirection off).
struct Start {
    std::wstring command;
    WORD toolMachine;
    bool operator==(const Start& other) const {
        return command == other.command && toolMachine == other.toolMachine;
    }
};

void PrintTo(const Start& start, std::ostream* out) {
    *out << kelh::Utf8(start.command) << " (tool machine 0x" << std::hex << start.toolMachine << ")";
}

class RecordedStarts {
public:
    RecordedStarts() {
        current_ = this;
        real_ = reinterpret_cast<CreateProcessFn>(kelh::ReplaceImport(
            kelh::KelUtilModule(), "kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&Recording)));
    }
    ~RecordedStarts() {
        if (real_) kelh::ReplaceImport(kelh::KelUtilModule(), "kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(real_));
        current_ = nullptr;
    }
    RecordedStarts(const RecordedStarts&) = delete;
    RecordedStarts& operator=(const RecordedStarts&) = delete;
    bool Hooked() const { return real_ != nullptr; }
    const std::vector<Start>& Seen() const { return seen_; }

private:
    using CreateProcessFn = decltype(&CreateProcessW);
    static BOOL WINAPI Recording(LPCWSTR application, LPWSTR command, LPSECURITY_ATTRIBUTES process,
                                 LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                 LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started) {
        current_->seen_.push_back({command ? command : L"", MachineOf(SystemFolder() + L"\\regsvr32.exe")});
        return current_->real_(application, command, process, thread, inherit, flags, environment, folder, startup,
                               started);
    }
    static RecordedStarts* current_;
    CreateProcessFn real_ = nullptr;
    std::vector<Start> seen_;
};

RecordedStarts* RecordedStarts::current_ = nullptr;

std::wstring RegistrationCommand() {
    std::wstring system = SystemFolder();
    return L"\"" + system + L"\\regsvr32.exe\" /s \"" + system + L"\\vbscript.dll\"";
}

TEST(RegisterVbs, RunsTheToolOnceOn32BitWindowsAndAgainFromTheNativeSystemFolderOn64Bit) {
    RecordedStarts starts;
    ASSERT_TRUE(starts.Hooked());
    Session s;
    EXPECT_EQ(s.Call("kelRegisterVBSMsi"), 0u);
    // The first run takes this program's system folder, whose tool is
    // 32-bit on both kinds; 64-bit Windows gets a second run with
    // redirection off, where the same folder holds the native tool.
    std::vector<Start> expected = {{RegistrationCommand(), IMAGE_FILE_MACHINE_I386}};
    if (On64BitWindows()) expected.push_back({RegistrationCommand(), IMAGE_FILE_MACHINE_AMD64});
    EXPECT_EQ(starts.Seen(), expected);
    // regsvr32 exits 0 on each side: nothing to report.
    EXPECT_TRUE(s.Logs().empty()) << kelh::Utf8(s.Logs().empty() ? L"" : s.Logs()[0]);
}

TEST(RegisterVbs, DeletesTheUsersClassKeyInEveryView) {
    PrepareUserClasses();
    CreateClassKey(KEY_WOW64_32KEY);
    CreateClassKey(KEY_WOW64_64KEY);
    ASSERT_TRUE(ClassKeyExists(0));
    Session s;
    EXPECT_EQ(s.Call("kelRegisterVBSMsi"), 0u);
    EXPECT_FALSE(ClassKeyExists(KEY_WOW64_32KEY));
    EXPECT_FALSE(ClassKeyExists(KEY_WOW64_64KEY));
}

TEST(RegisterVbs, EachSideDeletesTheKeyOfItsOwnRegistryView) {
    PrepareUserClasses();
    CreateClassKey(KEY_WOW64_32KEY);
    CreateClassKey(KEY_WOW64_64KEY);
    EXPECT_EQ(kel::DeleteUserVbscriptClass(kel::ScriptSide::Own), ERROR_SUCCESS);
    EXPECT_FALSE(ClassKeyExists(KEY_WOW64_32KEY));
    // 32-bit Windows has one view, which both view flags name: the key is
    // gone, and the 64-bit side finds nothing left to delete.
    EXPECT_EQ(ClassKeyExists(KEY_WOW64_64KEY), On64BitWindows());
    EXPECT_EQ(kel::DeleteUserVbscriptClass(kel::ScriptSide::Native),
              static_cast<LSTATUS>(On64BitWindows() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(ClassKeyExists(KEY_WOW64_64KEY));
}

TEST(RegisterVbs, WithoutAClassKeyStillReturns0) {
    ASSERT_FALSE(ClassKeyExists(0));
    Session s;
    EXPECT_EQ(s.Call("kelRegisterVBSMsi"), 0u);
    EXPECT_EQ(kel::DeleteUserVbscriptClass(kel::ScriptSide::Own), ERROR_FILE_NOT_FOUND);
}

TEST(RegisterVbs, LeavesTheThreadsRedirectionAsItFoundIt) {
    // While redirection is on, system32 holds 32-bit programs.
    std::wstring tool = SystemFolder() + L"\\regsvr32.exe";
    ASSERT_EQ(MachineOf(tool), IMAGE_FILE_MACHINE_I386);
    Session s;
    s.Call("kelRegisterVBSMsi");
    EXPECT_EQ(MachineOf(tool), IMAGE_FILE_MACHINE_I386);
}

TEST(RegisterVbs, TheNativeSideExistsOnlyOn64BitWindows) {
    EXPECT_EQ(kel::ProcessRunsUnderWow64(), On64BitWindows());
    // Where the system has IsWow64Process2 (Windows 10 and later, Wine) it
    // names an emulated machine only on 64-bit Windows.
    using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    auto isWow64Process2 = reinterpret_cast<IsWow64Process2Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2")));
    if (isWow64Process2) {
        USHORT process = 1, native = 0;
        ASSERT_TRUE(isWow64Process2(GetCurrentProcess(), &process, &native));
        EXPECT_EQ(process, On64BitWindows() ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_UNKNOWN);
    }
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(kel::ScriptSideLabel(kel::ScriptSide::Own)), L"32bit");
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(kel::ScriptSideLabel(kel::ScriptSide::Native)), L"64bit");
}

TEST(RegisterVbs, TheOwnSideRegistersFromThisProgramsSystemFolder) {
    // On 64-bit Windows that folder shows the 32-bit programs of syswow64;
    // 32-bit Windows has no such second folder.
    wchar_t wow64[MAX_PATH] = L"";
    UINT length = GetSystemWow64DirectoryW(wow64, MAX_PATH);
    if (On64BitWindows()) {
        ASSERT_GT(length, 0u);
        EXPECT_EQ(ReadBytes(SystemFolder() + L"\\regsvr32.exe"), ReadBytes(std::wstring(wow64) + L"\\regsvr32.exe"));
    } else {
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    }
    Session s;
    DWORD own = 1;
    s.Capture([&] { own = kel::RegisterVbscript(kel::ScriptSide::Own, s.Handle()); });
    EXPECT_EQ(own, 0u);
    EXPECT_TRUE(s.Logs().empty());
}

TEST(RegisterVbs, TheNativeSideRegistersFromThe64BitSystemFolder) {
    if (!On64BitWindows()) {
        // 32-bit Windows has no native side: redirection cannot be switched off.
        PVOID previous = nullptr;
        EXPECT_FALSE(Wow64DisableWow64FsRedirection(&previous));
        return;
    }
    Session s;
    DWORD native = 1;
    WORD machine = 0;
    {
        NativeFileSystem redirectionOff;
        ASSERT_TRUE(redirectionOff.Active());
        // With redirection off system32 holds the native tool.
        machine = MachineOf(SystemFolder() + L"\\regsvr32.exe");
        s.Capture([&] { native = kel::RegisterVbscript(kel::ScriptSide::Native, s.Handle()); });
    }
    EXPECT_EQ(machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(native, 0u);
    EXPECT_TRUE(s.Logs().empty());
}

struct StartCase {
    std::wstring command;
    UINT result;
    std::wstring log;  // empty: no log line
};

TEST(StartWithoutConsole, ResultIsTheExitCodeOrTheStartError) {
    std::wstring exe = L"\"" + BinPath(L"kelExitWith.exe") + L"\"";
    const StartCase cases[] = {
        {exe + L" 3", 3, exe + L" 3 returned 3"},
        {exe + L" 0", 0, L""},
        {exe + L" 1603", 1603, exe + L" 1603 returned 1603"},
        // A program named without a folder is found in the system folder.
        {L"cmd.exe /c exit 3", 3, L"cmd.exe /c exit 3 returned 3"},
        {L"", 2, L"CreateProcess  error 2"},
        // Wine answers a missing folder with 2 as well.
        {L"C:\\no\\such\\program.exe /x", 2, L"CreateProcess C:\\no\\such\\program.exe /x error 2"},
        {L"nosuchprogram-kel.exe", 2, L"CreateProcess nosuchprogram-kel.exe error 2"},
        // 1,023 characters are read; a longer line is not run cut.
        {exe + L" 3 " + std::wstring(1023 - exe.size() - 3, L'x'), 3,
         exe + L" 3 " + std::wstring(1023 - exe.size() - 3, L'x') + L" returned 3"},
        {exe + L" 3 " + std::wstring(1024 - exe.size() - 3, L'x'), 206,
         L"CreateProcess " + exe + L" 3 " + std::wstring(1023 - exe.size() - 3, L'x') + L" error 206"},
    };
    for (const StartCase& c : cases) {
        Session s;
        s.SetData(c.command);
        EXPECT_EQ(s.Call("kelStartWithoutConsoleMsi"), c.result) << kelh::Utf8(c.command);
        if (c.log.empty()) {
            EXPECT_TRUE(s.Logs().empty()) << kelh::Utf8(c.command);
        } else {
            ASSERT_EQ(s.Logs().size(), 1u) << kelh::Utf8(c.command);
            EXPECT_EQ(s.Logs()[0], c.log);
        }
    }
}

TEST(StartWithoutConsole, RunsTheCommandLineAsGiven) {
    TempFolder temp;
    std::wstring seen = temp / L"seen by the program.txt";
    std::wstring command = L"\"" + BinPath(L"kelExitWith.exe") + L"\" 0 \"" + seen + L"\"";
    Session s;
    s.SetData(command);
    EXPECT_EQ(s.Call("kelStartWithoutConsoleMsi"), 0u);
    // It has ended when the action returns: its file is complete.
    EXPECT_EQ(ReadBytes(seen), kelh::Utf8(command));
}

TEST(StartWithoutConsole, CmdIsThe32BitOneOfTheSystemFolderOnBothKinds) {
    TempFolder temp;
    std::wstring seen = temp / L"machine.txt";
    Session s;
    // The registration switches redirection off and on again on 64-bit Windows.
    s.Call("kelRegisterVBSMsi");
    s.SetData(L"cmd.exe /c echo %PROCESSOR_ARCHITECTURE% %PROCESSOR_ARCHITEW6432%>\"" + seen + L"\"");
    EXPECT_EQ(s.Call("kelStartWithoutConsoleMsi"), 0u);
    // A 32-bit cmd on 64-bit Windows is told the native machine as well; on
    // 32-bit Windows the variable is unset and cmd leaves it as written.
    EXPECT_EQ(ReadBytes(seen), On64BitWindows() ? "x86 AMD64\r\n" : "x86 %PROCESSOR_ARCHITEW6432%\r\n");
}

TEST(StartWithoutConsole, APasswordsValueIsMaskedAsEitherReadingOfQuotesTakesIt) {
    // The mail tester stand-in notes its arguments as the shell reads them
    // ("arg") and as its C runtime does ("crt-arg"). U+03A9 stands only in
    // the values of password arguments.
    TesterBed bed;
    std::wstring program = bed.Install(L"kel_mail_tester.exe");
    bed.Scenario(program, L"exit=1\n");
    const std::wstring tails[] = {
        L" /password=\"\"\"\"\u03A9\u03A9 \u03A9\u03A9 -x",
        L" /password=\"\u03A9\\\"\u03A9\" -Password \"\u03A9 \u03A9\"",
        L" \"--DB-PASSWORD:\u03A9 \u03A9\" -x",
        L" SERVICE_PASSWORD=\"\u03A9\"\"\"\u03A9 \u03A9\" -x",
    };
    for (const std::wstring& tail : tails) {
        std::wstring command = L"\"" + program + L"\"" + tail;
        Session s;
        s.SetData(command);
        EXPECT_EQ(s.Call("kelStartWithoutConsoleMsi"), 1u);
        EXPECT_EQ(bed.ReceivedOne(program, L"line"), command);
        for (const wchar_t* reading : {L"arg", L"crt-arg"}) {
            std::wstring read;
            for (const std::wstring& arg : bed.ReceivedAll(program, reading)) read += arg;
            EXPECT_NE(read.find(L'\u03A9'), std::wstring::npos) << reading << " " << kelh::Utf8(tail);
        }
        ASSERT_EQ(s.Logs().size(), 1u);
        EXPECT_EQ(s.Logs()[0].find(L'\u03A9'), std::wstring::npos) << kelh::Utf8(s.Logs()[0]);
        EXPECT_EQ(s.Logs()[0].size(), command.size() + std::wstring(L" returned 1").size());
    }
}

TEST(StartWithoutConsole, LeavesNoHandleOpen) {
    std::wstring command = L"\"" + BinPath(L"kelExitWith.exe") + L"\" 3";
    EXPECT_EQ(KernelHandlesLeftBy([&] {
                  Session s;
                  s.SetData(command);
                  s.Call("kelStartWithoutConsoleMsi");
              }),
              0);
    EXPECT_EQ(InstallerHandlesLeftBy([&](Session& s) {
                  s.SetData(command);
                  s.Call("kelStartWithoutConsoleMsi");
                  s.Call("kelRegisterVBSMsi");
              }),
              0);
}

}  // namespace
