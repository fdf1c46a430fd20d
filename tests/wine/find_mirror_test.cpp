// kelFindMirrorMsi in a costed session whose package carries the mirror's
// prerequisite row and the features "Mirror" and "MirrorHash". The kept
// copy is looked for in the temporary folder, which the tests point into
// their own folder through TMP.
#include "support/file_tree.h"
#include "support/wine_test.h"

#include <memory>

using namespace kelt;

namespace {

using Paths = std::vector<std::wstring>;

const wchar_t kPrereqTable[] =
    L"CREATE TABLE `AI_PreRequisite` (`PrereqKey` CHAR(72) NOT NULL, `DisplayName` CHAR(255), "
    L"`SetupFileUrl` CHAR(255), `Location` SHORT, `TargetName` CHAR(255) PRIMARY KEY `PrereqKey`)";

std::wstring Quote(const std::wstring& value) { return value == L"NULL" ? value : L"'" + value + L"'"; }

std::wstring PrereqRow(const std::wstring& key, const std::wstring& location, const std::wstring& target,
                       const std::wstring& url) {
    return L"INSERT INTO `AI_PreRequisite` (`PrereqKey`, `DisplayName`, `SetupFileUrl`, `Location`, `TargetName`) "
           L"VALUES (" + Quote(key) + L", 'Mirror', " + Quote(url) + L", " + location + L", " + Quote(target) + L")";
}

std::vector<std::wstring> Features() {
    return {
        L"INSERT INTO `Feature` (`Feature`, `Feature_Parent`, `Title`, `Description`, `Display`, `Level`, "
        L"`Directory_`, `Attributes`) VALUES ('Mirror', '', 'Mirror', '', 1, 1, 'TARGETDIR', 0)",
        L"INSERT INTO `Feature` (`Feature`, `Feature_Parent`, `Title`, `Description`, `Display`, `Level`, "
        L"`Directory_`, `Attributes`) VALUES ('MirrorHash', '', 'Mirror hash', '', 1, 1, 'TARGETDIR', 0)",
    };
}

PackageOptions Package(const std::vector<std::wstring>& rows, bool table = true) {
    PackageOptions options;
    options.sql = Features();
    if (table) options.sql.push_back(kPrereqTable);
    for (const std::wstring& row : rows) options.sql.push_back(row);
    options.costed = true;
    return options;
}

// The temporary folder of this process, moved into the test's folder.
class TempVariable {
public:
    explicit TempVariable(const std::wstring& folder) {
        wchar_t old[MAX_PATH];
        DWORD n = GetEnvironmentVariableW(L"TMP", old, MAX_PATH);
        had_ = n > 0 && n < MAX_PATH;
        if (had_) old_ = old;
        SetEnvironmentVariableW(L"TMP", folder.c_str());
    }
    ~TempVariable() { SetEnvironmentVariableW(L"TMP", had_ ? old_.c_str() : nullptr); }

private:
    bool had_ = false;
    std::wstring old_;
};

std::wstring RequestedState(const Session& s, const wchar_t* feature) {
    INSTALLSTATE installed = INSTALLSTATE_UNKNOWN, action = INSTALLSTATE_UNKNOWN;
    UINT r = MsiGetFeatureStateW(s.Handle(), feature, &installed, &action);
    if (r != ERROR_SUCCESS) return L"error " + std::to_wstring(r);
    if (action == INSTALLSTATE_LOCAL) return L"local";
    if (action == INSTALLSTATE_ABSENT) return L"absent";
    return L"state " + std::to_wstring(action);
}

bool SetLastWrite(const std::wstring& path, LONGLONG secondsFromNow) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart += secondsFromNow * 10000000LL;
    FILETIME when = {t.LowPart, t.HighPart};
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BOOL ok = SetFileTime(file, nullptr, nullptr, &when);
    CloseHandle(file);
    return ok != 0;
}

const LONGLONG kSevenDays = 7LL * 24 * 3600;

// One run of the action in the test's folder: "tmp" is the temporary
// folder, "dl" the download folder, "media" the installation media.
struct MirrorRun {
    TempFolder folder;
    std::wstring tmp = folder / L"tmp", dl = folder / L"dl", media = folder / L"media";
    std::wstring keptCopy = tmp + L"\\ulvKelMirror.exe";
    std::wstring downloadDir = L"[KEL_TEST_ROOT]\\dl\\", sourceDir = media + L"\\";

    MirrorRun() { MakeTree(folder.Path(), {L"tmp\\", L"dl\\", L"media\\"}); }

    // Calls the action; the kept copy is made first when keptAge is given
    // (seconds since its last write).
    std::unique_ptr<Session> Call(const PackageOptions& options, const LONGLONG* keptAge = nullptr) {
        if (keptAge) {
            MakeTree(tmp, {L"ulvKelMirror.exe"});
            SetLastWrite(keptCopy, -*keptAge);
        }
        TempVariable variable(tmp);
        auto s = std::make_unique<Session>(options);
        EXPECT_EQ(s->OpenError(), 0u);
        s->Set(L"KEL_TEST_ROOT", folder.Path());
        s->Set(L"AI_DOWNLOAD_DIR", downloadDir);
        s->Set(L"SourceDir", sourceDir);
        // Both features start absent, so that "local" shows the action's own choice.
        EXPECT_EQ(MsiSetFeatureStateW(s->Handle(), L"Mirror", INSTALLSTATE_ABSENT), 0u);
        EXPECT_EQ(MsiSetFeatureStateW(s->Handle(), L"MirrorHash", INSTALLSTATE_ABSENT), 0u);
        EXPECT_EQ(s->Call("kelFindMirrorMsi"), 0u);
        return s;
    }
};

using Props = std::vector<std::pair<std::wstring, std::wstring>>;

TEST(FindMirror, ADownloadWithoutKeptCopyBringsPackageAndDigest) {
    MirrorRun r;
    ASSERT_TRUE(MakeTree(r.dl, {L"kelmirror.exe", L"kelmirror.exe.md5"}));
    auto s = r.Call(Package({PrereqRow(L"Mirror", L"1", L"kelmirror.exe", L"http://dl.example/other.exe")}));
    const std::wstring package = r.dl + L"\\kelmirror.exe";
    EXPECT_EQ(s->PropertiesSet(), (Props{{L"MIRROR_RUN", package},
                                          {L"MIRROR_TEMP", r.keptCopy},
                                          {L"MIRROR_SOURCE", L"Download"},
                                          {L"MIRROR_HASH", package + L".md5"}}));
    EXPECT_EQ(RequestedState(*s, L"Mirror"), L"local");
    EXPECT_EQ(RequestedState(*s, L"MirrorHash"), L"local");
    EXPECT_EQ(s->Logs(), Paths{});
    EXPECT_EQ(ListTree(r.dl), Paths{});
}

TEST(FindMirror, ARecentKeptCopyIsUsedAndNothingIsFetched) {
    for (LONGLONG age : {0LL, kSevenDays - 60, -3600LL}) {
        MirrorRun r;
        ASSERT_TRUE(MakeTree(r.dl, {L"kelmirror.exe", L"kelmirror.exe.md5"}));
        auto s = r.Call(Package({PrereqRow(L"Mirror", L"1", L"kelmirror.exe", L"")}), &age);
        EXPECT_EQ(s->PropertiesSet(), (Props{{L"MIRROR_RUN", r.dl + L"\\kelmirror.exe"},
                                              {L"MIRROR_TEMP", r.keptCopy},
                                              {L"MIRROR_SOURCE", L"Temp"}}))
            << age;
        EXPECT_EQ(RequestedState(*s, L"Mirror"), L"absent");
        EXPECT_EQ(RequestedState(*s, L"MirrorHash"), L"absent");
        // The package path is cleared; an old digest file there is not the action's business.
        EXPECT_EQ(ListTree(r.dl), Paths{L"kelmirror.exe.md5"});
        EXPECT_TRUE(FileExists(r.keptCopy));
    }
}

TEST(FindMirror, AKeptCopyOlderThanSevenDaysMeansADownload) {
    LONGLONG age = kSevenDays + 60;
    MirrorRun r;
    auto s = r.Call(Package({PrereqRow(L"Mirror", L"1", L"kelmirror.exe", L"")}), &age);
    EXPECT_EQ(s->Get(L"MIRROR_SOURCE"), L"Download");
    EXPECT_EQ(s->Get(L"MIRROR_TEMP"), r.keptCopy);
    EXPECT_EQ(RequestedState(*s, L"Mirror"), L"local");
    EXPECT_EQ(RequestedState(*s, L"MirrorHash"), L"local");
    // The old copy stays: the unpack replaces it with the new download.
    EXPECT_TRUE(FileExists(r.keptCopy));
}

// A recent kept copy that is not the DLL's own is treated as missing, with
// one line, and the package is downloaded again: one that others may write
// (Wine turns the others' write bit into an entry granting Everyone write,
// as a file in C:\Windows\Temp that a user made writable would have) and a
// link in the kept copy's place, here to a recent file outside. Windows
// also refuses a copy that another user owns (one planted in the system's
// temporary folder); Wine makes every file's owner the running account, so
// that rule is tested in the core. Wine's kernel32 has no GetTempPath2W: the
// temporary folder is GetTempPathW's, which follows TMP as GetTempPath2W
// does for every account but the system's.
TEST(FindMirror, ARecentKeptCopyThatIsNotTheDllsOwnIsLoggedAndDownloadedAgain) {
    for (const char* planted : {"writable", "link"}) {
        MirrorRun r;
        const std::wstring outside = r.folder / L"outside.exe";
        if (std::string(planted) == "writable") {
            ASSERT_TRUE(MakeTree(r.tmp, {L"ulvKelMirror.exe"}));
            ASSERT_TRUE(SetUnixMode(r.keptCopy, "646"));
        } else {
            ASSERT_TRUE(WriteBytes(outside, "planted"));
            ASSERT_TRUE(MakeSymbolicLink(outside, r.keptCopy));
        }
        // Written just now: recent.
        ASSERT_TRUE(SetLastWrite(r.keptCopy, 0));
        auto s = r.Call(Package({PrereqRow(L"Mirror", L"1", L"kelmirror.exe", L"")}));
        const std::wstring package = r.dl + L"\\kelmirror.exe";
        EXPECT_EQ(s->PropertiesSet(), (Props{{L"MIRROR_RUN", package},
                                              {L"MIRROR_TEMP", r.keptCopy},
                                              {L"MIRROR_SOURCE", L"Download"},
                                              {L"MIRROR_HASH", package + L".md5"}}))
            << planted;
        EXPECT_EQ(RequestedState(*s, L"Mirror"), L"local") << planted;
        EXPECT_EQ(RequestedState(*s, L"MirrorHash"), L"local") << planted;
        EXPECT_EQ(s->Logs(), Paths{L"Kept copy " + r.keptCopy + L" refused"}) << planted;
        // Nothing is done to it here; the download replaces it after the unpack.
        EXPECT_TRUE(FileExists(r.keptCopy)) << planted;
        if (std::string(planted) == "link") {
            EXPECT_EQ(ReadBytes(outside), "planted");
            EXPECT_TRUE(RemoveSymbolicLink(r.keptCopy));
        }
    }
}

// Only a copy that would be taken is judged: an old one that others may
// write is downloaded again without a word.
TEST(FindMirror, AnOldKeptCopyIsNotJudged) {
    MirrorRun r;
    ASSERT_TRUE(MakeTree(r.tmp, {L"ulvKelMirror.exe"}));
    ASSERT_TRUE(SetUnixMode(r.keptCopy, "646"));
    ASSERT_TRUE(SetLastWrite(r.keptCopy, -(kSevenDays + 60)));
    auto s = r.Call(Package({PrereqRow(L"Mirror", L"1", L"kelmirror.exe", L"")}));
    EXPECT_EQ(s->Get(L"MIRROR_SOURCE"), L"Download");
    EXPECT_EQ(s->Logs(), Paths{});
}

TEST(FindMirror, TheFileNameFallsBackToTheAddress) {
    struct Case {
        std::wstring target, url, name;
    } cases[] = {
        {L"", L"http://dl.example/kel/kel-mirror-2.exe", L"kel-mirror-2.exe"},
        {L"", L"kel-mirror-3.exe", L"kel-mirror-3.exe"},
        {L"", L"http://dl.example/kel/", L""},
        {L"named.exe", L"http://dl.example/kel/other.exe", L"named.exe"},
    };
    for (const Case& c : cases) {
        MirrorRun r;
        auto s = r.Call(Package({PrereqRow(L"Mirror", L"1", c.target, c.url)}));
        EXPECT_EQ(s->Get(L"MIRROR_RUN"), r.dl + L"\\" + c.name) << kelh::Utf8(c.url);
    }
}

TEST(FindMirror, AnyOtherLocationTakesThePackageFromTheMedia) {
    for (const wchar_t* location : {L"0", L"2"}) {
        MirrorRun r;
        ASSERT_TRUE(MakeTree(r.media, {L"kelmirror.exe", L"keep.txt"}));
        LONGLONG age = 0;
        auto s = r.Call(Package({PrereqRow(L"Mirror", location, L"kelmirror.exe", L"")}), &age);
        EXPECT_EQ(s->PropertiesSet(), (Props{{L"MIRROR_RUN", r.media + L"\\kelmirror.exe"},
                                              {L"MIRROR_TEMP", L""},
                                              {L"MIRROR_SOURCE", L"Package"}}));
        EXPECT_EQ(RequestedState(*s, L"Mirror"), L"local");
        EXPECT_EQ(RequestedState(*s, L"MirrorHash"), L"absent");
        EXPECT_EQ(s->Logs(), Paths{});
        EXPECT_EQ(ListTree(r.media), Paths{L"keep.txt"});
    }
}

TEST(FindMirror, FailuresAreLoggedAndTakeTheMedia) {
    struct Case {
        PackageOptions options;
        std::wstring log, run;
    } cases[] = {
        {Package({}, false), L"MsiDatabaseOpenView error 1615", L""},
        {Package({PrereqRow(L"Other", L"1", L"other.exe", L"")}), L"MsiViewFetch error 259", L""},
        {Package({PrereqRow(L"Mirror", L"NULL", L"kelmirror.exe", L"")}), L"MsiRecordGetInteger error",
         L"kelmirror.exe"},
    };
    for (const Case& c : cases) {
        MirrorRun r;
        auto s = r.Call(c.options);
        EXPECT_EQ(s->Logs(), Paths{c.log});
        EXPECT_EQ(s->Get(L"MIRROR_RUN"), r.media + L"\\" + c.run);
        EXPECT_EQ(s->Get(L"MIRROR_SOURCE"), L"Package");
        EXPECT_EQ(RequestedState(*s, L"Mirror"), L"local");
        EXPECT_EQ(RequestedState(*s, L"MirrorHash"), L"absent");
    }
}

// The package path (and the digest path) is cleared only where it names a
// file below a root and was not cut: an empty or relative folder would make
// it a path on the current drive or in the current folder. The current
// drive is a letter mapped onto the test's folder, holding such files.
TEST(FindMirror, ClearsOnlyAbsolutePathsThatWereNotCut) {
    MirrorRun r;
    const std::wstring root = r.folder / L"drive";
    ASSERT_TRUE(MakeTree(root, {L"kelmirror.exe", L"kelmirror.exe.md5", L"media\\kelmirror.exe",
                                L"media\\kelmirror.exe.md5"}));
    // A media folder whose package path is cut to "...\kelmirro", and a
    // download folder whose package path fits but whose digest path is cut to "....md".
    const std::wstring longMedia = MakeLongFolder(r.folder / L"longmedia", 250);
    const std::wstring longDownload = MakeLongFolder(r.folder / L"longdl", 242);
    ASSERT_FALSE(longMedia.empty());
    ASSERT_FALSE(longDownload.empty());
    const std::wstring cutPackage = longMedia + L"\\kelmirro", fitting = longDownload + L"\\kelmirror.exe";
    ASSERT_EQ(cutPackage.size(), 259u);
    ASSERT_EQ(fitting.size(), 256u);
    ASSERT_TRUE(WriteBytes(cutPackage, "other"));
    ASSERT_TRUE(WriteBytes(fitting, "old package"));
    ASSERT_TRUE(WriteBytes(fitting + L".md", "other"));
    DriveOnFolder drive(L'P', root);
    ASSERT_TRUE(drive.Ready()) << "the test's drive could not be mapped; nothing was tried";
    const Paths all = {L"kelmirror.exe", L"kelmirror.exe.md5", L"media\\", L"media\\kelmirror.exe",
                       L"media\\kelmirror.exe.md5"};
    struct Case {
        const wchar_t* location;
        std::wstring folder;  // "SourceDir" or "AI_DOWNLOAD_DIR" by the location
        std::wstring run;
        Paths left;  // of the mapped drive
        Paths logs;
    } cases[] = {
        {L"0", L"", L"\\kelmirror.exe", all, {}},
        {L"0", L"media", L"media\\kelmirror.exe", all, {}},
        {L"0", L"P:media\\", L"P:media\\kelmirror.exe", all, {}},
        {L"1", L"", L"\\kelmirror.exe", all, {}},
        {L"1", L"media\\", L"media\\kelmirror.exe", all, {}},
        {L"0", longMedia + L"\\", cutPackage, all, {L"DeleteFile " + cutPackage + L" error 206"}},
        {L"1", longDownload + L"\\", fitting, all, {L"DeleteFile " + fitting + L".md error 206"}},
        // Below a root the file goes, as always.
        {L"0", L"P:\\media\\", L"P:\\media\\kelmirror.exe", {L"kelmirror.exe", L"kelmirror.exe.md5", L"media\\",
                                                             L"media\\kelmirror.exe.md5"}, {}},
        {L"1", L"P:\\", L"P:\\kelmirror.exe", {L"media\\", L"media\\kelmirror.exe", L"media\\kelmirror.exe.md5"}, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeTree(root, all));
        (std::wstring(c.location) == L"1" ? r.downloadDir : r.sourceDir) = c.folder;
        auto s = r.Call(Package({PrereqRow(L"Mirror", c.location, L"kelmirror.exe", L"")}));
        EXPECT_EQ(s->Get(L"MIRROR_RUN"), c.run) << kelh::Utf8(c.folder);
        EXPECT_EQ(s->Logs(), c.logs) << kelh::Utf8(c.folder);
        EXPECT_EQ(ListTree(root), c.left) << kelh::Utf8(c.folder);
    }
    EXPECT_EQ(ReadBytes(cutPackage), "other");
    EXPECT_EQ(ReadBytes(fitting + L".md"), "other");
    EXPECT_FALSE(FileExists(fitting));
}

TEST(FindMirror, LeavesNoHandleOpen) {
    TempFolder t;
    TempVariable variable(t.Path());
    int left = InstallerHandlesLeftBy([](Session& s) { s.Call("kelFindMirrorMsi"); });
    EXPECT_EQ(left, 0);
    MirrorRun r;
    long kernel = KernelHandlesLeftBy([&] {
        LONGLONG age = 0;
        r.Call(Package({PrereqRow(L"Mirror", L"1", L"kelmirror.exe", L"")}), &age);
    });
    EXPECT_EQ(kernel, 0);
}

}  // namespace
