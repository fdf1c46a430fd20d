// kelOpenLogMsi and its routines against Wine's files. The temporary
// folder of the process is pointed into the test's own folder; the service
// logs lie in the prefix's common application-data folder, where each test
// writes logs of names of its own and removes exactly those.
#include <shlobj.h>

#include "log/log_collection.h"
#include "support/wine_test.h"

using namespace kelt;

namespace {

// The exact text expected before each service log in the joined file. A separator belongs to its
// log: it is expected even when nothing stands before it, and it is missing when its log is left
// out.
const std::wstring kServiceSeparator = L"\r\n\r\n---------- Service installation log ----------\r\n\r\n";
const std::wstring kWebSeparator = L"\r\n\r\n---------- Web Service installation log ----------\r\n\r\n";

// A file time (in 2043) beyond any real file of the prefix, so that logs
// left by others never win, and within what the Linux file system keeps.
constexpr uint64_t kBase = 0x01F0000000000000ull;

// CreateDirectoryW makes a single level, so each folder on the way down is made in turn. Its
// result is ignored because a folder that already exists is the normal case.
std::wstring LogFolder() {
    wchar_t data[MAX_PATH] = L"";
    SHGetSpecialFolderPathW(nullptr, data, CSIDL_COMMON_APPDATA, TRUE);
    std::wstring folder = std::wstring(data) + L"\\ZARVO Software";
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\Administration Console";
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\Logs";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Gives the file the same creation, access and write time, so a test does not depend on which of
// the three the code under test compares. FILE_WRITE_ATTRIBUTES is all that SetFileTime needs.
bool SetCreationTime(const std::wstring& path, uint64_t time) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // FILETIME takes the low half first: kBase + 50 becomes low 0x32 and high 0x01F00000.
    FILETIME ft = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    BOOL ok = SetFileTime(file, &ft, &ft, &ft);
    CloseHandle(file);
    return ok != FALSE;
}

class OpenLog : public ::testing::Test {
protected:
    void SetUp() override {
        // GetTempPathW looks at TMP before TEMP, so both are redirected. The old values are kept
        // in this order, and TearDown restores them by index.
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t value[MAX_PATH] = L"";
            GetEnvironmentVariableW(name, value, MAX_PATH);
            saved_.push_back(value);
            SetEnvironmentVariableW(name, temp_.Path().c_str());
        }
        folder_ = LogFolder();
        // Logs that an interrupted earlier run of these tests left behind
        // (only names of this test's own form).
        WIN32_FIND_DATAW data;
        // The pattern covers both kinds of log and the tags of earlier processes. The find data
        // holds a bare file name, so the folder is put in front again for the delete.
        HANDLE find = FindFirstFileW((folder_ + L"\\zarvo.kel.*.installer-keltest-*.log").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileW((folder_ + L"\\" + data.cFileName).c_str());
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        // The counter is static because each test gets a fixture object of its own. With the
        // process id it makes a tag such as -keltest-123-2 for the second test of process 123, so
        // two tests never share a log name.
        static LONG counter = 0;
        wchar_t tag[64];
        wsprintfW(tag, L"-keltest-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
        tag_ = tag;
    }
    void TearDown() override {
        // Programs started by the action are ended before the environment is restored and the logs
        // are deleted. The temporary folder itself goes later, with the member temp_.
        EndStartedNotepads();
        SetEnvironmentVariableW(L"TMP", saved_[0].c_str());
        SetEnvironmentVariableW(L"TEMP", saved_[1].c_str());
        for (const std::wstring& path : written_) DeleteFileW(path.c_str());
    }

    // A service log of this test: kind "service" or "websitehost".
    std::wstring ServiceLog(const std::wstring& kind, const std::wstring& suffix, const std::string& bytes,
                            uint64_t created) {
        std::wstring path = folder_ + L"\\zarvo.kel." + kind + L".installer" + tag_ + suffix + L".log";
        // The path is noted before anything is written, so TearDown also removes a file whose
        // writing or dating failed.
        written_.push_back(path);
        EXPECT_TRUE(WriteBytes(path, bytes));
        // The time is set last, since writing the bytes would change the write time again.
        EXPECT_TRUE(SetCreationTime(path, created));
        return path;
    }

    // The one joined file the action made in the temporary folder.
    std::string Joined() {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((temp_ / L"kel*.tmp").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return "(no joined file)";
        std::wstring name = data.cFileName;
        // A second match is looked for before the search is closed. Both failure texts differ from
        // any expected content, so the comparison in the test fails and shows the reason.
        bool second = FindNextFileW(find, &data) != FALSE;
        FindClose(find);
        if (second) return "(more than one joined file)";
        return ReadBytes(temp_ / name);
    }

    // Sets the two properties the action reads, then calls it. An empty string stands for a
    // missing value, as Windows Installer treats a property set to empty as not set. Notepads are
    // ended here too, so none is left running when the test reads the joined file.
    UINT Run(Session& s, const std::wstring& startTime, const std::wstring& installerLog) {
        s.Set(L"START_TIME", startTime);
        s.Set(L"MsiLogFileLocation", installerLog);
        UINT r = s.Call("kelOpenLogMsi");
        EndStartedNotepads();
        return r;
    }

    TempFolder temp_;
    std::wstring folder_;
    std::wstring tag_;
    // The old values, TMP at index 0 and TEMP at index 1.
    std::vector<std::wstring> saved_;
    std::vector<std::wstring> written_;
};

// START_TIME is passed as decimal text in file time units. The largest 64-bit value has 20 digits,
// which fits the buffer.
std::wstring Decimal(uint64_t value) {
    wchar_t text[32];
    wsprintfW(text, L"%I64u", value);
    return text;
}

TEST_F(OpenLog, JoinsTheInstallerLogAndThisInstallationsServiceLogs) {
    std::wstring installerLog = temp_ / L"install.log";
    ASSERT_TRUE(WriteBytes(installerLog, "=== Verbose logging started\r\nPropri\xE9t\xE9 = 1\r\n"));
    // With the start at kBase + 100, this log at + 50 is too old, and the next one at + 200 is the
    // one to be joined.
    ServiceLog(L"service", L"-a", Utf16Bytes(L"service log, older than the start"), kBase + 50);
    ServiceLog(L"service", L"-b", Utf16Bytes(L"service log \u00e9 \u4e2d"), kBase + 200);
    ServiceLog(L"websitehost", L"-a", "web service log\r\n", kBase + 300);

    Session s;
    EXPECT_EQ(Run(s, Decimal(kBase + 100), installerLog), 0u);
    // The three inputs differ in encoding: ANSI, UTF-16 with a mark, and ANSI again. The result is
    // UTF-16 throughout with one mark at its front; the mark of the service log must not turn up
    // in the middle.
    EXPECT_EQ(Joined(), Utf16Bytes(L"=== Verbose logging started\r\nPropri\u00e9t\u00e9 = 1\r\n" + kServiceSeparator +
                                   L"service log \u00e9 \u4e2d" + kWebSeparator + L"web service log\r\n"));
    EXPECT_TRUE(s.Logs().empty());
    EXPECT_TRUE(s.PropertiesSet().empty());
}

TEST_F(OpenLog, ServiceLogsAreReadWhereA64BitServiceWritesThem) {
    // The common application-data folder is %ProgramData% on both kinds of
    // Windows, and 64-bit Windows does not redirect it: a log that a 64-bit
    // service writes there (redirection off) is the one this 32-bit DLL reads.
    wchar_t expected[MAX_PATH] = L"";
    ASSERT_GT(ExpandEnvironmentStringsW(L"%ProgramData%\\ZARVO Software\\Administration Console\\Logs", expected,
                                        MAX_PATH),
              0u);
    // Compared without regard to case, as Windows paths are.
    EXPECT_EQ(lstrcmpiW(expected, folder_.c_str()), 0) << kelh::Utf8(folder_);
    std::wstring installerLog = temp_ / L"install.log";
    ASSERT_TRUE(WriteBytes(installerLog, Utf16Bytes(L"installer")));
    {
        // Redirection is off just while the log is written. The object is gone before Run, so the
        // action looks for the file under the normal view of a 32-bit process.
        NativeFileSystem native;
        EXPECT_EQ(native.Active(), On64BitWindows());
        ServiceLog(L"service", L"-a", Utf16Bytes(L"written by a native service"), kBase + 200);
    }
    Session s;
    Run(s, Decimal(kBase + 100), installerLog);
    EXPECT_EQ(Joined(), Utf16Bytes(L"installer" + kServiceSeparator + L"written by a native service"));
}

TEST_F(OpenLog, ALogOlderThanTheStartIsLeftOutWithItsSeparator) {
    std::wstring installerLog = temp_ / L"install.log";
    ASSERT_TRUE(WriteBytes(installerLog, Utf16Bytes(L"installer")));
    ServiceLog(L"service", L"-a", "old service log", kBase + 50);
    ServiceLog(L"websitehost", L"-a", "web", kBase + 150);
    Session s;
    // The start lies between the two logs: + 50 is left out, + 150 is kept. The web separator then
    // follows the installer text directly.
    Run(s, Decimal(kBase + 100), installerLog);
    EXPECT_EQ(Joined(), Utf16Bytes(L"installer" + kWebSeparator + L"web"));
}

TEST_F(OpenLog, WithoutAStartTimeTheNewestOfEachKindCounts) {
    std::wstring installerLog = temp_ / L"install.log";
    ASSERT_TRUE(WriteBytes(installerLog, "i"));  // 1 byte: nothing of it
    ServiceLog(L"service", L"-a", "first", kBase + 50);
    // The newest log is neither the first nor the last by name or by order of writing, so picking
    // by position instead of by time would fail here.
    ServiceLog(L"service", L"-b", "second", kBase + 70);
    ServiceLog(L"service", L"-c", "third", kBase + 60);
    Session s;
    Run(s, L"", installerLog);
    EXPECT_EQ(Joined(), Utf16Bytes(kServiceSeparator + L"second"));
}

TEST_F(OpenLog, WithoutAnInstallerLogPropertyKelinstLogInTheTemporaryFolder) {
    ASSERT_TRUE(WriteBytes(temp_ / L"kelinst.log", "from the temporary folder"));
    Session s;
    // A start beyond all real files keeps service logs left in the prefix out of the result.
    Run(s, Decimal(kBase + 1000), L"");
    EXPECT_EQ(Joined(), Utf16Bytes(L"from the temporary folder"));
}

TEST_F(OpenLog, MissingLogsGiveTheMarkAlone) {
    Session s;
    // A missing installer log is no error: the action still returns 0 and makes its file.
    EXPECT_EQ(Run(s, Decimal(kBase + 1000), temp_ / L"no such.log"), 0u);
    EXPECT_EQ(Joined(), std::string("\xFF\xFE", 2));
}

TEST_F(OpenLog, LeavesNoHandleOpen) {
    std::wstring installerLog = temp_ / L"install.log";
    ASSERT_TRUE(WriteBytes(installerLog, "log"));
    EXPECT_EQ(InstallerHandlesLeftBy([&](Session& s) { Run(s, Decimal(kBase + 1000), installerLog); }), 0);
    // The session is created inside the counted call, so whatever it opens must be closed again by
    // the end of that call as well.
    EXPECT_EQ(KernelHandlesLeftBy([&] {
                  Session s;
                  Run(s, Decimal(kBase + 1000), installerLog);
              }),
              0);
}

TEST_F(OpenLog, FindNewestLogTakesTheFirstListedOfEqualTimes) {
    std::wstring a = ServiceLog(L"service", L"-a", "a", kBase + 10);
    std::wstring b = ServiceLog(L"service", L"-b", "b", kBase + 10);
    std::wstring pattern = folder_ + L"\\zarvo.kel.service.installer" + tag_ + L"*.log";
    // Whichever Wine lists first is taken.
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::wstring first = data.cFileName;
    FindClose(find);
    char16_t name[kel::kPathChars];
    // Both files lie at + 10, above the limit kBase, and the later one in the listing must not
    // replace the first. The name comes back without its folder.
    kel::FindNewestLog(reinterpret_cast<const char16_t*>(pattern.c_str()), kBase, name);
    EXPECT_EQ(reinterpret_cast<const wchar_t*>(name), first);
    // The limit itself does not count: with + 10 as limit, files at + 10 are not newer. The name
    // of the call before must be replaced by an empty one.
    kel::FindNewestLog(reinterpret_cast<const char16_t*>(pattern.c_str()), kBase + 10, name);
    EXPECT_EQ(name[0], 0);
}

// AppendLogFile into a file of the test's own; returns what it wrote.
std::string Appended(const TempFolder& temp, const std::string& log, UINT codePage = CP_ACP) {
    std::wstring in = temp / L"in.log", out = temp / L"out.bin";
    WriteBytes(in, log);
    HANDLE output = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE) return "(no output)";
    kel::AppendLogFileFrom(reinterpret_cast<const char16_t*>(in.c_str()), output, codePage);
    // Closed before reading back, so that the read does not meet a file still open for writing.
    CloseHandle(output);
    return ReadBytes(out);
}

// The input mark decides between copying and converting, and no mark is written to the output. The
// four bytes of the unmarked "ab" become four characters, two of them NUL, which is why that
// expected string is built with an explicit length.
TEST(AppendLogFile, Utf16IsCopiedWithoutItsMarkAnsiIsConverted) {
    TempFolder temp;
    EXPECT_EQ(Appended(temp, Utf16Bytes(L"\u4e2d text")), Utf16Bytes(L"\u4e2d text", false));
    EXPECT_EQ(Appended(temp, "caf\xE9"), Utf16Bytes(L"caf\u00e9", false));
    // UTF-16 without a mark is taken as ANSI, byte by byte.
    EXPECT_EQ(Appended(temp, Utf16Bytes(L"ab", false)), Utf16Bytes(std::wstring(L"a\0b\0", 4), false));
    // One byte gives nothing, even if it is a letter, and so does a mark with no text after it.
    // Two ANSI bytes, as in the last case, are enough to be converted.
    EXPECT_EQ(Appended(temp, "x"), "");
    EXPECT_EQ(Appended(temp, ""), "");
    EXPECT_EQ(Appended(temp, "\xFF\xFE"), "");
    EXPECT_EQ(Appended(temp, "xy"), Utf16Bytes(L"xy", false));
}

TEST(AppendLogFile, LargeLogsArriveWhole) {
    TempFolder temp;
    std::wstring text;
    // The line number makes each line different, so a piece that is lost, repeated or out of order
    // changes the result. 70,000 characters are 140,000 bytes in UTF-16.
    for (int k = 0; text.size() < 70000; ++k) text += L"line " + std::to_wstring(k) + L" \u00e9\u4e2d\r\n";
    EXPECT_EQ(Appended(temp, Utf16Bytes(text)), Utf16Bytes(text, false));
    std::string ansi;
    std::wstring wide;
    for (int k = 0; ansi.size() < 70000; ++k) {
        std::string line = "line " + std::to_string(k) + " \xE9\r\n";
        ansi += line;
        wide += L"line " + std::to_wstring(k) + L" \u00e9\r\n";
    }
    EXPECT_EQ(Appended(temp, ansi), Utf16Bytes(wide, false));
}

TEST(AppendLogFile, NoDoubleByteCharacterIsSplitAcrossPieces) {
    // Shift-JIS: one single byte, then two-byte characters, so that every
    // 10,239-byte piece would end on a lead byte.
    ASSERT_TRUE(IsValidCodePage(932));
    TempFolder temp;
    std::string log = "x";
    std::wstring expected = L"x";
    while (log.size() < 40000) {
        log += "\x82\xA0";  // HIRAGANA LETTER A
        expected += L"\u3042";
    }
    // The code page is passed in, so the result does not depend on the ANSI code page of the
    // machine. A character cut in two would be converted as two broken halves and not match.
    EXPECT_EQ(Appended(temp, log, 932), Utf16Bytes(expected, false));
}

}  // namespace
