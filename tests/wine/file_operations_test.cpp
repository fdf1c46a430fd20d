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
    r = Call("kelMoveFile", t / L"a.txt");
    EXPECT_EQ(r.code, 87u);
    EXPECT_EQ(r.logs, Paths{L"ParseParameters failed in kelMoveFile"});
}

TEST(KelCopyFileAndKelMoveFile, AReadOnlyTargetStaysOnWindowsWineReplacesIt) {
    // Windows refuses to replace a read-only file (5); Wine replaces it.
    for (const char* action : {"kelCopyFile", "kelMoveFile"}) {
        TempFolder t;
        ASSERT_TRUE(WriteBytes(t / L"a.txt", "new"));
        ASSERT_TRUE(WriteBytes(t / L"b.txt", "old"));
        ASSERT_TRUE(SetReadOnly(t / L"b.txt", true));
        Result r = Call(action, t / L"a.txt|" + t / L"b.txt");
        std::wstring call = std::string(action) == "kelCopyFile" ? L"CopyFile '" : L"MoveFile '";
        EXPECT_EQ(r.code, OnWine() ? 0u : 5u) << action;
        EXPECT_EQ(r.logs, OnWine() ? Paths{} : Paths{call + t / L"a.txt" + L"' '" + t / L"b.txt" + L"' error 5"});
        EXPECT_EQ(ReadBytes(t / L"b.txt"), OnWine() ? "new" : "old") << action;
        SetReadOnly(t / L"b.txt", false);
    }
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
