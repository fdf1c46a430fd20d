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

// The machine of a program's PE header as this process sees the file.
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

TEST(RegisterVbs, DeletesTheUsersClassKeyAndRegistersSilently) {
    CreateClassKey(KEY_WOW64_32KEY);
    CreateClassKey(KEY_WOW64_64KEY);
    ASSERT_TRUE(ClassKeyExists(0));
    Session s;
    EXPECT_EQ(s.Call("kelRegisterVBSMsi"), 0u);
    EXPECT_FALSE(ClassKeyExists(KEY_WOW64_32KEY));
    EXPECT_FALSE(ClassKeyExists(KEY_WOW64_64KEY));
    // regsvr32 exits 0 in both views under Wine: nothing to report.
    EXPECT_TRUE(s.Logs().empty()) << kelh::Utf8(s.Logs().empty() ? L"" : s.Logs()[0]);
}

TEST(RegisterVbs, WithoutAClassKeyStillReturns0) {
    ASSERT_FALSE(ClassKeyExists(0));
    Session s;
    EXPECT_EQ(s.Call("kelRegisterVBSMsi"), 0u);
    EXPECT_EQ(kel::DeleteUserVbscriptClass(kel::ScriptSide::Own), ERROR_FILE_NOT_FOUND);
}

TEST(RegisterVbs, LeavesTheThreadsRedirectionAsItFoundIt) {
    // The 32-bit view: system32 holds 32-bit programs while redirection is on.
    std::wstring tool = SystemFolder() + L"\\regsvr32.exe";
    ASSERT_EQ(MachineOf(tool), IMAGE_FILE_MACHINE_I386);
    Session s;
    s.Call("kelRegisterVBSMsi");
    EXPECT_EQ(MachineOf(tool), IMAGE_FILE_MACHINE_I386);
}

TEST(RegisterVbs, TheWinePrefixIs64BitWindows) {
    // Both sides run here; IsWow64Process2 exists and answers for x86.
    EXPECT_TRUE(kel::ProcessRunsUnderWow64());
    EXPECT_NE(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2"), nullptr);
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(kel::ScriptSideLabel(kel::ScriptSide::Native)), L"64bit");
}

TEST(RegisterVbs, TheNativeSideRegistersFromThe64BitSystemFolder) {
    Session s;
    DWORD own = 1, native = 1;
    s.Capture([&] { own = kel::RegisterVbscript(kel::ScriptSide::Own, s.Handle()); });
    EXPECT_EQ(own, 0u);
    PVOID previous = nullptr;
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&previous));
    // With redirection off system32 holds the native tool.
    WORD machine = MachineOf(SystemFolder() + L"\\regsvr32.exe");
    s.Capture([&] { native = kel::RegisterVbscript(kel::ScriptSide::Native, s.Handle()); });
    Wow64RevertWow64FsRedirection(previous);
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
        {L"", 2, L"CreateProcess  error 2"},
        // Wine answers a missing folder with 2 as well.
        {L"C:\\no\\such\\program.exe /x", 2, L"CreateProcess C:\\no\\such\\program.exe /x error 2"},
        {L"nosuchprogram-kel.exe", 2, L"CreateProcess nosuchprogram-kel.exe error 2"},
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
