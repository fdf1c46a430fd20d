// kelCopyFile, kelMoveFile and kelDeleteFile through the DLL, on files of
// the test's own folder.
#include "support/file_tree.h"
#include "support/wine_test.h"

using namespace kelt;

namespace {

using Paths = std::vector<std::wstring>;

struct Result {
    UINT code;
    Paths logs;
};

Result Call(const char* action, const std::wstring& data) {
    Session s;
    s.SetData(data);
    UINT code = s.Call(action);
    return {code, s.Logs()};
}

std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

// Data cut by its buffer: the path an action would use names another file
// or folder. Each action logs the call it would have made with 206 and
// changes nothing; data that just fits is used as before.
TEST(CutPaths, NoActionUsesAPathItsBufferCut) {
    TempFolder t;
    // Files named by the first 1,023 characters of 1,024 ("...a") beside the named ones ("...aB").
    const std::wstring folder = MakeLongFolder(t / L"long", 900);
    ASSERT_FALSE(folder.empty());
    const std::wstring cutName = Long(folder + L"\\" + std::wstring(118, L'a'));  // 1,023 characters
    ASSERT_EQ(cutName.size(), 1023u);
    const std::wstring named = cutName + L"B";
    const std::wstring source = t / L"source.txt";
    ASSERT_TRUE(WriteBytes(source, "new"));
    // A name of its own for each case, so that one case cannot hide another's effect.
    auto file = [&](const std::wstring& name, size_t dataChars, size_t before) {
        std::wstring path = Long(folder + L"\\" + std::wstring(dataChars - before - folder.size() - 6, L'a') + name);
        EXPECT_TRUE(WriteBytes(path, "old"));
        return path;
    };
    const std::wstring copyCut = file(L"c", 1023, source.size() + 1), copyNamed = copyCut + L"B";
    const std::wstring moveCut = file(L"m", 1023, source.size() + 1), moveNamed = moveCut + L"B";
    const std::wstring deleteFits = file(L"d", 1023, 0);
    ASSERT_TRUE(WriteBytes(cutName, "old"));
    ASSERT_TRUE(WriteBytes(named, "old"));

    // The unpack's target at 1,040 characters, the rollback's fifth folder at 1,300.
    ASSERT_TRUE(MakeTree(t.Path(), {L"tA\\old.txt", L"tAB\\old.txt", L"rA\\old.txt", L"rAB\\old.txt"}));
    const std::wstring unpackHead = t / L"dl\\kelmirror.exe|";
    const std::wstring unpackTail = L"|" + t / L"tmp\\ulvKelMirror.exe|Package|" + t / L"tAB";
    const std::wstring unpack =
        unpackHead + L"C:\\" + std::wstring(1040 - unpackHead.size() - unpackTail.size() - 3, L'd') + unpackTail;
    const std::wstring missing = L"|" + t / L"missing";
    const std::wstring rollbackTail = missing + missing + missing + L"|" + t / L"rAB";
    const std::wstring tooLong = t.Path() + L"\\" + std::wstring(1300 - rollbackTail.size() - t.Path().size() - 1, L'p');
    const std::wstring rollback = tooLong + rollbackTail;
    ASSERT_EQ(unpack.size(), 1040u);
    ASSERT_EQ(rollback.size(), 1300u);

    // The data folder's own files at 260 characters: the install-parameters
    // file's path is cut to a name that another file may carry.
    const std::wstring data = MakeLongFolder(t / L"data", 241) + L"\\";
    ASSERT_EQ(data.size(), 242u);
    ASSERT_TRUE(MakeTree(data, {L"db.sdf", L"other.txt"}));
    ASSERT_TRUE(WriteBytes(data + L"Zarvo.Kel.Service", Utf16Bytes(L"DatabaseDropExisting=true\r\n")));

    // The last folder of the grants at 10,240 characters.
    ASSERT_TRUE(MakeTree(t.Path(), {L"gA\\", L"gAB\\"}));
    const std::wstring grantFirst = Long(MakeLongFolder(t / L"grant", 1500));
    const std::wstring grantHead = L"NT AUTHORITY\\SYSTEM|" + grantFirst + L"|" + grantFirst + L"|" + grantFirst + L"|" +
                                   grantFirst + L"|" + grantFirst + L"|";
    const std::wstring grantLast = L"|" + t / L"gAB";
    const std::wstring grants = grantHead + grantFirst + L"\\" +
                                std::wstring(10240 - grantHead.size() - grantLast.size() - grantFirst.size() - 1, L'x') +
                                grantLast;
    ASSERT_EQ(grants.size(), 10240u);

    const std::wstring e206 = L" error 206";
    struct Case {
        const char* action;
        std::wstring data;
        UINT result;
        Paths logs;
        std::vector<std::pair<std::wstring, std::string>> files;  // path and content afterwards ("" when gone)
    } cases[] = {
        {"kelDeleteFile", named, 206, {L"DeleteFile '" + cutName + L"'" + e206}, {{cutName, "old"}, {named, "old"}}},
        {"kelDeleteFile", deleteFits, 0, {}, {{deleteFits, ""}}},
        {"kelCopyFile", source + L"|" + copyNamed, 206, {L"CopyFile '" + source + L"' '" + copyCut + L"'" + e206},
         {{copyCut, "old"}, {source, "new"}}},
        {"kelCopyFile", source + L"|" + copyCut, 0, {}, {{copyCut, "new"}}},
        {"kelMoveFile", source + L"|" + moveNamed, 206, {L"MoveFile '" + source + L"' '" + moveCut + L"'" + e206},
         {{moveCut, "old"}, {source, "new"}}},
        {"kelUnpackMirrorMsi", unpack, 0, {L"DeleteFolderTree '" + t / L"tA'" + e206},
         {{t / L"tA\\old.txt", "tA\\old.txt"}, {t / L"tAB\\old.txt", "tAB\\old.txt"}}},
        {"kelRollbackMirrorMsi", rollback, 0,
         {L"DeleteFolderTree '" + tooLong + L"' refused", L"DeleteFolderTree '" + t / L"rA'" + e206},
         {{t / L"rA\\old.txt", "rA\\old.txt"}, {t / L"rAB\\old.txt", "rAB\\old.txt"}}},
        {"kelRemoveDataFolderMsi", data, 0, {L"DeleteFolderTree '" + data + L"'" + e206},
         {{data + L"db.sdf", "db.sdf"}, {data + L"other.txt", "other.txt"}}},
        {"kelSetPermissionsMsi", grants, 0, {L"GrantFolderAccess '" + t / L"gA'" + e206}, {}},
    };
    for (const Case& c : cases) {
        Result r = Call(c.action, c.data);
        EXPECT_EQ(r.code, c.result) << c.action;
        EXPECT_EQ(r.logs, c.logs) << c.action;
        for (const auto& f : c.files) {
            EXPECT_EQ(FileExists(f.first), !f.second.empty()) << c.action << " " << kelh::Utf8(f.first);
            if (!f.second.empty()) EXPECT_EQ(ReadBytes(f.first), f.second) << c.action << " " << kelh::Utf8(f.first);
        }
    }
}

TEST(KelCopyFile, CopiesAndReplacesAnExistingFile) {
    TempFolder t;
    ASSERT_TRUE(WriteBytes(t / L"a.txt", "new"));
    ASSERT_TRUE(WriteBytes(t / L"b.txt", "old"));
    // A third field is ignored.
    Result r = Call("kelCopyFile", t / L"a.txt|" + t / L"b.txt|" + t / L"c.txt");
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.logs, Paths{});
    EXPECT_EQ(ReadBytes(t / L"b.txt"), "new");
    EXPECT_EQ(ReadBytes(t / L"a.txt"), "new");
    EXPECT_FALSE(FileExists(t / L"c.txt"));
}

TEST(KelCopyFile, FailuresReturnTheErrorAndLogIt) {
    TempFolder t;
    Result r = Call("kelCopyFile", t / L"missing.txt|" + t / L"b.txt");
    EXPECT_EQ(r.code, 2u);
    EXPECT_EQ(r.logs, Paths{L"CopyFile '" + t / L"missing.txt" + L"' '" + t / L"b.txt" + L"' error 2"});
    // A folder that is not there is named as the system's file calls name it.
    ASSERT_TRUE(WriteBytes(t / L"a.txt", "a"));
    r = Call("kelCopyFile", t / L"a.txt|" + t / L"missing\\b.txt");
    EXPECT_EQ(r.code, 3u);
    EXPECT_EQ(r.logs, Paths{L"CopyFile '" + t / L"a.txt" + L"' '" + t / L"missing\\b.txt" + L"' error 3"});
    for (const wchar_t* data : {L"", L"only-one-field"}) {
        r = Call("kelCopyFile", data);
        EXPECT_EQ(r.code, 87u);
        EXPECT_EQ(r.logs, Paths{L"ParseParameters failed in kelCopyFile"});
    }
}

TEST(KelMoveFile, MovesOverAnExistingFile) {
    TempFolder t;
    ASSERT_TRUE(WriteBytes(t / L"a.txt", "new"));
    ASSERT_TRUE(WriteBytes(t / L"b.txt", "old"));
    Result r = Call("kelMoveFile", t / L"a.txt|" + t / L"b.txt");
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.logs, Paths{});
    EXPECT_EQ(ListTree(t.Path()), Paths{L"b.txt"});
    EXPECT_EQ(ReadBytes(t / L"b.txt"), "new");
}

TEST(KelMoveFile, FailuresReturnTheErrorAndLogIt) {
    TempFolder t;
    Result r = Call("kelMoveFile", t / L"missing.txt|" + t / L"b.txt");
    EXPECT_EQ(r.code, 2u);
    EXPECT_EQ(r.logs, Paths{L"MoveFile '" + t / L"missing.txt" + L"' '" + t / L"b.txt" + L"' error 2"});
    ASSERT_TRUE(WriteBytes(t / L"a.txt", "a"));
    r = Call("kelMoveFile", t / L"a.txt|" + t / L"missing\\b.txt");
    EXPECT_EQ(r.code, 3u);
    EXPECT_EQ(r.logs, Paths{L"MoveFile '" + t / L"a.txt" + L"' '" + t / L"missing\\b.txt" + L"' error 3"});
    EXPECT_TRUE(FileExists(t / L"a.txt"));
    r = Call("kelMoveFile", t / L"a.txt");
    EXPECT_EQ(r.code, 87u);
    EXPECT_EQ(r.logs, Paths{L"ParseParameters failed in kelMoveFile"});
}

// A hidden or read-only file in the way. CopyFileW refuses both (5), on
// Windows; the copy keeps that rule under Wine too, whose own CopyFileW
// writes over both as root. A move renames: Windows keeps a read-only file
// (5), Wine as root replaces it; both replace a hidden one.
TEST(KelCopyFileAndKelMoveFile, HiddenAndReadOnlyTargets) {
    const struct {
        const char* action;
        DWORD attribute;
        UINT result;
    } cases[] = {
        {"kelCopyFile", FILE_ATTRIBUTE_READONLY, 5},
        {"kelCopyFile", FILE_ATTRIBUTE_HIDDEN, 5},
        {"kelMoveFile", FILE_ATTRIBUTE_READONLY, OnWine() ? 0u : 5u},
        {"kelMoveFile", FILE_ATTRIBUTE_HIDDEN, 0},
    };
    for (const auto& c : cases) {
        TempFolder t;
        ASSERT_TRUE(WriteBytes(t / L"a.txt", "new"));
        ASSERT_TRUE(WriteBytes(t / L"b.txt", "old"));
        ASSERT_TRUE(SetFileAttributesW((t / L"b.txt").c_str(), c.attribute));
        Result r = Call(c.action, t / L"a.txt|" + t / L"b.txt");
        const std::wstring call = std::string(c.action) == "kelCopyFile" ? L"CopyFile '" : L"MoveFile '";
        EXPECT_EQ(r.code, c.result) << c.action << " " << c.attribute;
        EXPECT_EQ(r.logs, c.result == 0 ? Paths{} : Paths{call + t / L"a.txt" + L"' '" + t / L"b.txt" + L"' error 5"})
            << c.action << " " << c.attribute;
        EXPECT_EQ(ReadBytes(t / L"b.txt"), c.result == 0 ? "new" : "old") << c.action << " " << c.attribute;
        // Nothing of the action's own is left beside it.
        EXPECT_EQ(ListTree(t.Path()), c.result == 0 ? Paths{L"b.txt"} : (Paths{L"a.txt", L"b.txt"}))
            << c.action << " " << c.attribute;
        SetReadOnly(t / L"b.txt", false);
    }
}

// The copy keeps its source's attributes and last-write time, as CopyFileW
// does, and so does a move (a rename on one volume, a copy to another; a
// read-only file is not moved to another volume, see below).
TEST(KelCopyFileAndKelMoveFile, TheFileKeepsItsAttributesAndLastWriteTime) {
    TempFolder t, away(AnotherVolume());
    struct Case {
        const char* action;
        std::wstring from;
        DWORD attributes;
    };
    const DWORD hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    std::vector<Case> cases = {{"kelCopyFile", t / L"a.txt", hidden | FILE_ATTRIBUTE_READONLY},
                               {"kelMoveFile", t / L"a.txt", hidden | FILE_ATTRIBUTE_READONLY}};
    if (!away.Path().empty()) cases.push_back({"kelMoveFile", away / L"a.txt", hidden});
    const FILETIME written = {0x12345678, 0x01c00000};  // in the year 2000
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes(c.from, "content"));
        HANDLE file = CreateFileW(c.from.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
        CloseHandle(file);
        const DWORD attributes = c.attributes;
        ASSERT_TRUE(SetFileAttributesW(c.from.c_str(), attributes));
        Result r = Call(c.action, c.from + L"|" + t / L"b.txt");
        EXPECT_EQ(r.code, 0u) << c.action << " " << kelh::Utf8(c.from);
        EXPECT_EQ(r.logs, Paths{}) << c.action;
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        ASSERT_TRUE(GetFileAttributesExW((t / L"b.txt").c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(data.dwFileAttributes, attributes) << c.action << " " << kelh::Utf8(c.from);
        EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &written), 0) << c.action << " " << kelh::Utf8(c.from);
        EXPECT_EQ(ReadBytes(t / L"b.txt"), "content") << c.action;
        EXPECT_EQ(FileExists(c.from), std::string(c.action) == "kelCopyFile") << c.action;
        SetReadOnly(t / L"b.txt", false);
        SetReadOnly(c.from, false);
        DeleteFileW((t / L"b.txt").c_str());
        DeleteFileW(c.from.c_str());
    }
}

// A move to another volume copies the file over what is there and then
// deletes it; where the copy cannot be put in place (a folder stands
// there), or the file cannot be deleted (it is read-only, and MoveFileExW
// deletes it as DeleteFileW does: 5), the file stays where it was and
// nothing of the copy is left.
TEST(KelMoveFile, AMoveToAnotherVolumeCopiesAndDeletesTheFile) {
    TempFolder t, away(AnotherVolume());
    if (away.Path().empty()) GTEST_SKIP() << "no second volume to move to";
    // The two really are volumes apart: the system will not rename across them.
    ASSERT_TRUE(WriteBytes(away / L"probe.txt", "probe"));
    ASSERT_FALSE(MoveFileExW((away / L"probe.txt").c_str(), (t / L"probe.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    for (bool back : {false, true}) {
        const std::wstring from = (back ? t : away) / L"a.txt", to = (back ? away : t) / L"b.txt";
        ASSERT_TRUE(WriteBytes(from, "new"));
        ASSERT_TRUE(WriteBytes(to, "old"));
        Result r = Call("kelMoveFile", from + L"|" + to);
        EXPECT_EQ(r.code, 0u) << back;
        EXPECT_EQ(r.logs, Paths{}) << back;
        EXPECT_FALSE(FileExists(from)) << back;
        EXPECT_EQ(ReadBytes(to), "new") << back;
        DeleteFileW(to.c_str());
    }
    ASSERT_TRUE(WriteBytes(away / L"a.txt", "new"));
    ASSERT_TRUE(CreateDirectoryW((t / L"folder").c_str(), nullptr));
    Result r = Call("kelMoveFile", away / L"a.txt|" + t / L"folder");
    EXPECT_EQ(r.code, 5u);
    EXPECT_EQ(r.logs, Paths{L"MoveFile '" + away / L"a.txt' '" + t / L"folder' error 5"});
    EXPECT_EQ(ReadBytes(away / L"a.txt"), "new");
    EXPECT_EQ(ListTree(t.Path()), (Paths{L"folder\\"}));
    ASSERT_TRUE(SetReadOnly(away / L"a.txt", true));
    r = Call("kelMoveFile", away / L"a.txt|" + t / L"b.txt");
    EXPECT_EQ(r.code, 5u);
    EXPECT_EQ(r.logs, Paths{L"MoveFile '" + away / L"a.txt' '" + t / L"b.txt' error 5"});
    EXPECT_EQ(ReadBytes(away / L"a.txt"), "new");
    EXPECT_EQ(ListTree(t.Path()), (Paths{L"folder\\"}));
    SetReadOnly(away / L"a.txt", false);
}

// The copy is put in place of the file there, and a file that another
// program holds open cannot be replaced: 5, the file as it was. (CopyFileW
// wrote into it where the holder shared writing.) Copying a file onto
// itself fails as CopyFileW fails it, with 32.
TEST(KelCopyFile, AFileHeldOpenOrTheSourceItselfStaysAsItWas) {
    TempFolder t;
    ASSERT_TRUE(WriteBytes(t / L"a.txt", "new"));
    ASSERT_TRUE(WriteBytes(t / L"b.txt", "old"));
    HANDLE held = CreateFileW((t / L"b.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Result r = Call("kelCopyFile", t / L"a.txt|" + t / L"b.txt");
    CloseHandle(held);
    EXPECT_EQ(r.code, 5u);
    EXPECT_EQ(r.logs, Paths{L"CopyFile '" + t / L"a.txt' '" + t / L"b.txt' error 5"});
    EXPECT_EQ(ReadBytes(t / L"b.txt"), "old");
    r = Call("kelCopyFile", t / L"a.txt|" + t / L"a.txt");
    EXPECT_EQ(r.code, 32u);
    EXPECT_EQ(r.logs, Paths{L"CopyFile '" + t / L"a.txt' '" + t / L"a.txt' error 32"});
    EXPECT_EQ(ListTree(t.Path()), (Paths{L"a.txt", L"b.txt"}));
    EXPECT_EQ(ReadBytes(t / L"a.txt"), "new");
}

TEST(KelDeleteFile, DeletesAReadOnlyFileSilently) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t.Path(), {L"ro.txt", L"other.txt"}));
    ASSERT_TRUE(SetReadOnly(t / L"ro.txt", true));
    Result r = Call("kelDeleteFile", t / L"ro.txt");
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.logs, Paths{});
    EXPECT_EQ(ListTree(t.Path()), Paths{L"other.txt"});
}

TEST(KelDeleteFile, AMissingFileIsNotLoggedButReturns2) {
    TempFolder t;
    Result r = Call("kelDeleteFile", t / L"missing.txt");
    EXPECT_EQ(r.code, 2u);
    EXPECT_EQ(r.logs, Paths{});
}

TEST(KelDeleteFile, AFileInUseIsLogged) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t.Path(), {L"busy.txt"}));
    HANDLE busy = CreateFileW((t / L"busy.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    Result r = Call("kelDeleteFile", t / L"busy.txt");
    CloseHandle(busy);
    EXPECT_EQ(r.code, 32u);
    EXPECT_EQ(r.logs, Paths{L"DeleteFile '" + t / L"busy.txt" + L"' error 32"});
    EXPECT_TRUE(FileExists(t / L"busy.txt"));
}

TEST(KelDeleteFile, AFolderIsNotAFile) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t.Path(), {L"sub\\inner.txt"}));
    Result r = Call("kelDeleteFile", t / L"sub");
    EXPECT_NE(r.code, 0u);
    EXPECT_EQ(r.logs, Paths{L"DeleteFile '" + t / L"sub" + L"' error " + std::to_wstring(r.code)});
    EXPECT_EQ(ListTree(t.Path()), (Paths{L"sub\\", L"sub\\inner.txt"}));
}

TEST(FileActions, LeaveNoHandleOpen) {
    TempFolder t;
    ASSERT_TRUE(WriteBytes(t / L"a.txt", "a"));
    long left = KernelHandlesLeftBy([&] {
        Call("kelCopyFile", t / L"a.txt|" + t / L"b.txt");
        Call("kelMoveFile", t / L"b.txt|" + t / L"c.txt");
        Call("kelDeleteFile", t / L"c.txt");
        Call("kelDeleteFile", t / L"c.txt");
    });
    EXPECT_EQ(left, 0);
}

}  // namespace

namespace {

// The data folder of the services: the install-parameters file, the
// database file, and more.
const Paths kDataFolder = {L"db.sdf", L"Zarvo.Kel.Service.EXE.install", L"logs\\", L"logs\\service.log",
                           L"backup\\", L"backup\\db.sdf", L"cache.bin"};

std::wstring Slashes(std::wstring path) {
    for (wchar_t& c : path) c = c == L'\\' ? L'/' : c;
    return path;
}

void WriteParameters(const std::wstring& folder, const std::wstring& lines) {
    WriteBytes(folder + L"\\Zarvo.Kel.Service.EXE.install", Utf16Bytes(lines));
}

TEST(KelRemoveDataFolder, KeepsOnlyTheDatabaseFileUnlessItIsDropped) {
    struct Case {
        std::wstring parameters;  // empty: no such file
        Paths left;               // empty: the folder is gone
    } cases[] = {
        {L"", {L"db.sdf"}},
        {L"DatabaseName=kel\r\nDatabaseDropExisting=false\r\n", {L"db.sdf"}},
        {L"DatabaseName=kel\r\n", {L"db.sdf"}},
        {L"DatabaseDropExisting=yes\r\n", {L"db.sdf"}},
        {L"DatabaseDropExisting=TRUE\r\n", {}},
        {L"databasedropexisting=true\r\n", {}},
    };
    for (const Case& c : cases) {
        TempFolder t;
        std::wstring data = t / L"data";
        ASSERT_TRUE(MakeTree(data, kDataFolder));
        if (c.parameters.empty()) {
            DeleteFileW((data + L"\\Zarvo.Kel.Service.EXE.install").c_str());
        } else {
            WriteParameters(data, c.parameters);
        }
        SetReadOnly(data + L"\\logs\\service.log", true);
        Result r = Call("kelRemoveDataFolderMsi", data + L"\\");
        EXPECT_EQ(r.code, 0u);
        EXPECT_EQ(r.logs, Paths{}) << kelh::Utf8(c.parameters);
        if (c.left.empty()) {
            EXPECT_FALSE(FileExists(data)) << kelh::Utf8(c.parameters);
        } else {
            EXPECT_EQ(ListTree(data), c.left) << kelh::Utf8(c.parameters);
        }
    }
}

// "/" and "\" are one separator wherever the data folder is joined,
// trimmed or compared; a folder given without one still holds its files.
TEST(KelRemoveDataFolder, EitherSeparatorOrNoneKeepsTheDatabase) {
    struct Case {
        const char* name;
        std::wstring (*form)(const std::wstring& data);
        std::wstring parameters;
        bool kept;  // the database and the folder stay (else the folder is gone)
    } cases[] = {
        {"backslash", [](const std::wstring& d) { return d + L"\\"; }, L"", true},
        {"slashes throughout", [](const std::wstring& d) { return Slashes(d) + L"/"; }, L"", true},
        {"a trailing slash", [](const std::wstring& d) { return d + L"/"; }, L"", true},
        {"slashes, flag false", [](const std::wstring& d) { return Slashes(d) + L"/"; },
         L"DatabaseDropExisting=false\r\n", true},
        {"no trailing separator", [](const std::wstring& d) { return d; }, L"", true},
        {"two trailing backslashes", [](const std::wstring& d) { return d + L"\\\\"; }, L"", true},
        {"slashes, dropped", [](const std::wstring& d) { return Slashes(d) + L"/"; },
         L"DatabaseDropExisting=true\r\n", false},
        {"no separator, dropped", [](const std::wstring& d) { return d; }, L"DatabaseDropExisting=TRUE\r\n", false},
    };
    for (const Case& c : cases) {
        TempFolder t;
        std::wstring data = t / L"data";
        ASSERT_TRUE(MakeTree(data, kDataFolder));
        if (!c.parameters.empty()) WriteParameters(data, c.parameters);
        Result r = Call("kelRemoveDataFolderMsi", c.form(data));
        EXPECT_EQ(r.code, 0u) << c.name;
        EXPECT_EQ(r.logs, Paths{}) << c.name;
        if (c.kept) {
            EXPECT_EQ(ListTree(data), Paths{L"db.sdf"}) << c.name;
        } else {
            EXPECT_FALSE(FileExists(data)) << c.name;
        }
    }
}

TEST(KelRemoveDataFolder, WithoutADatabaseFileTheWholeFolderGoes) {
    TempFolder t;
    std::wstring data = t / L"data";
    ASSERT_TRUE(MakeTree(data, {L"logs\\service.log", L"backup\\db.sdf"}));
    WriteParameters(data, L"DatabaseDropExisting=false\r\n");
    Result r = Call("kelRemoveDataFolderMsi", data + L"\\");
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.logs, Paths{});
    EXPECT_EQ(ListTree(t.Path()), Paths{});
}

TEST(KelRemoveDataFolder, FailuresAreLoggedAndNeverFail) {
    TempFolder t;
    std::wstring data = t / L"data";
    ASSERT_TRUE(MakeTree(data, {L"db.sdf", L"busy.log"}));
    HANDLE busy = CreateFileW((data + L"\\busy.log").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    Result r = Call("kelRemoveDataFolderMsi", data + L"\\");
    CloseHandle(busy);
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.logs, Paths{L"DeleteFile " + data + L"\\busy.log error 32"});
    // An empty value names no folder: nothing is removed.
    r = Call("kelRemoveDataFolderMsi", L"");
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.logs, Paths{L"DeleteFolderTree '' refused"});
    EXPECT_EQ(ListTree(data), (Paths{L"busy.log", L"db.sdf"}));
}

}  // namespace
