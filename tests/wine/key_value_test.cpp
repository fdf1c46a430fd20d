// Key-value files on Wine's real file system: reading, rewriting, and a
// rewrite that cannot finish leaving the old file byte for byte.
#include <windows.h>

#include "files/key_value.h"
#include "support/wine_test.h"

using namespace kelt;

namespace {

const char16_t* U(const std::wstring& s) { return reinterpret_cast<const char16_t*>(s.c_str()); }

std::wstring Read(const std::wstring& path, const wchar_t* key, const wchar_t* fallback = L"<default>",
                  size_t cch = 1024) {
    std::u16string result(cch, u'#');
    kel::ReadKeyValue(reinterpret_cast<const char16_t*>(key), U(path), reinterpret_cast<const char16_t*>(fallback),
                      result.data(), cch);
    return std::wstring(reinterpret_cast<const wchar_t*>(result.c_str()));
}

void Write(const std::wstring& path, const wchar_t* key, const std::wstring& value) {
    kel::WriteKeyValue(reinterpret_cast<const char16_t*>(key), U(value), U(path));
}

// The names in the folder, so a test sees any temporary file left behind.
std::vector<std::wstring> Names(const TempFolder& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder / L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

TEST(KeyValueFile, WritingIntoAMissingFileCreatesTheMarkAndOneLine) {
    TempFolder folder;
    const std::wstring path = folder / L"Zarvo.Kel.Service.EXE.install";
    Write(path, L"DeleteDb", L"false");
    EXPECT_EQ(ReadBytes(path), Utf16Bytes(L"DeleteDb=false\r\n"));
    EXPECT_EQ(Read(path, L"deletedb"), L"false");
    EXPECT_EQ(Names(folder).size(), 1u) << "no temporary file is left";
}

TEST(KeyValueFile, RewritingKeepsTheOtherLinesAndPutsTheKeyLast) {
    TempFolder folder;
    const std::wstring path = folder / L"a.install";
    ASSERT_TRUE(WriteBytes(path, Utf16Bytes(L"mode=1\r\nPort=1433\r\n\r\nMODE=2\nfree text")));
    Write(path, L"Mode", L"3");
    EXPECT_EQ(ReadBytes(path), Utf16Bytes(L"Port=1433\r\n\r\nfree text\r\nMode=3\r\n"));
    Write(path, L"Port", L"1500");
    EXPECT_EQ(Read(path, L"Port"), L"1500");
    EXPECT_EQ(Read(path, L"Mode"), L"3");
    EXPECT_EQ(Read(path, L"Missing", L"0.0.0.0"), L"0.0.0.0");
}

TEST(KeyValueFile, ReadingGivesTheDefaultForAFileThatCannotBeRead) {
    TempFolder folder;
    EXPECT_EQ(Read(folder / L"missing.txt", L"K", L"false"), L"false");
    EXPECT_EQ(Read(folder / L"missing.txt", L"K", L""), L"");
    const std::wstring big = folder / L"big.txt";
    ASSERT_TRUE(WriteBytes(big, std::string("\xFE\xFF\0K\0=\0v", 8)));
    EXPECT_EQ(Read(big, L"K"), L"<default>");
    const std::wstring empty = folder / L"empty.txt";
    ASSERT_TRUE(WriteBytes(empty, ""));
    EXPECT_EQ(Read(empty, L"K"), L"<default>");
}

TEST(KeyValueFile, ACapacityOfZeroLeavesTheBufferAndTheCutKeepsCapacityLessOne) {
    TempFolder folder;
    const std::wstring path = folder / L"a.txt";
    Write(path, L"K", L"0123456789");
    char16_t buffer[4] = {u'x', u'y', u'z', 0};
    kel::ReadKeyValue(u"K", U(path), u"d", buffer, 0);
    EXPECT_EQ(std::u16string(buffer), u"xyz");
    EXPECT_EQ(Read(path, L"K", L"", 10), L"012345678");
}

TEST(KeyValueFile, Utf8WithItsMarkIsReadAndRewrittenAsUtf16Le) {
    TempFolder folder;
    const std::wstring path = folder / L"u.txt";
    ASSERT_TRUE(WriteBytes(path, "\xEF\xBB\xBFName=Ren\xC3\xA9\r\nOther=1\r\n"));
    EXPECT_EQ(Read(path, L"Name"), L"Ren\u00e9");
    Write(path, L"Other", L"2");
    EXPECT_EQ(ReadBytes(path), Utf16Bytes(L"Name=Ren\u00e9\r\nOther=2\r\n"));
}

TEST(KeyValueFile, BigEndianTextIsLeftUntouched) {
    TempFolder folder;
    const std::wstring path = folder / L"be.txt";
    const std::string bytes("\xFE\xFF\0K\0=\0v\0\r\0\n", 12);
    ASSERT_TRUE(WriteBytes(path, bytes));
    Write(path, L"K", L"new");
    EXPECT_EQ(ReadBytes(path), bytes);
}

TEST(KeyValueFile, AFileOfAnySizeIsRewrittenWithAllItsLines) {
    TempFolder folder;
    const std::wstring path = folder / L"large.txt";
    std::wstring text;
    for (int k = 0; k < 6000; ++k) text += L"Entry" + std::to_wstring(k) + L"=value " + std::to_wstring(k) + L"\r\n";
    ASSERT_GT(Utf16Bytes(text).size(), 200000u);
    ASSERT_TRUE(WriteBytes(path, Utf16Bytes(text)));
    Write(path, L"Added", L"yes");
    EXPECT_EQ(ReadBytes(path), Utf16Bytes(text + L"Added=yes\r\n"));
}

TEST(KeyValueFile, ReadsAndWritesWhileAnotherProgramHoldsTheFileShared) {
    TempFolder folder;
    const std::wstring path = folder / L"shared.txt";
    Write(path, L"K", L"1");
    // Another writer that shares reading and writing (but not deleting).
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Read(path, L"K"), L"1");
    CloseHandle(other);
}

// What holds the file while it is written; returns a handle to close afterwards, or null.
using Hold = std::function<HANDLE(const std::wstring&)>;

HANDLE Open(const std::wstring& path, DWORD access, DWORD share) {
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(KeyValueFile, AWriteIsDoneWhereverItCanBeAndReportedWhereItCannot) {
    const std::string old = Utf16Bytes(L"A=1\r\nB=2\nno line end");
    const std::string changed = Utf16Bytes(L"B=2\r\nno line end\r\nA=changed\r\n");
    const std::wstring name = L"Zarvo.Kel.Service.EXE.install";
    struct Case {
        const char* name;
        std::string before;
        Hold hold;
        std::string after;      // empty: the old bytes
        const char16_t* call;   // null: replaced whole
        DWORD error;
        bool written;
    } cases[] = {
        {"nothing holds it", old, nullptr, changed, nullptr, 0, true},
        {"held for reading, sharing reading and writing (what fopen does)", old,
         [](const std::wstring& p) { return Open(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE); }, changed,
         u"CreateFile", ERROR_SHARING_VIOLATION, true},
        {"held for writing, sharing reading and writing", old,
         [](const std::wstring& p) {
             return Open(p, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
         },
         changed, u"CreateFile", ERROR_SHARING_VIOLATION, true},
        {"held sharing everything", old,
         [](const std::wstring& p) {
             return Open(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
         },
         changed, nullptr, 0, true},
        {"held sharing reading only", old, [](const std::wstring& p) { return Open(p, GENERIC_READ, FILE_SHARE_READ); },
         "", u"CreateFile", ERROR_SHARING_VIOLATION, false},
        {"locked against everyone", old, [](const std::wstring& p) { return Open(p, GENERIC_READ, 0); }, "",
         u"CreateFile", ERROR_SHARING_VIOLATION, false},
        {"read-only", old,
         [](const std::wstring& p) {
             SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_READONLY);
             return HANDLE(nullptr);
         },
         "", u"ReplaceFile", ERROR_ACCESS_DENIED, false},
        {"UTF-8 with a byte that is no character", "\xEF\xBB\xBFName=Jos\xE9\r\nA=1\r\n", nullptr, "",
         u"RewriteKeyValue", ERROR_INVALID_DATA, false},
        {"odd length without a mark", Utf16Bytes(L"A=1\r\nB=2", false) + "x", nullptr, "", u"RewriteKeyValue",
         ERROR_INVALID_DATA, false},
        {"big-endian", std::string("\xFE\xFF\0A\0=\0\x31", 8), nullptr, "", u"RewriteKeyValue", ERROR_INVALID_DATA,
         false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::wstring path = folder / name;
        ASSERT_TRUE(WriteBytes(path, c.before));
        HANDLE held = c.hold ? c.hold(path) : nullptr;
        const kel::KeyValueWrite w = kel::WriteKeyValue(u"A", u"changed", U(path));
        if (held && held != INVALID_HANDLE_VALUE) CloseHandle(held);
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(ReadBytes(path), c.after.empty() ? c.before : c.after) << c.name;
        EXPECT_EQ(w.call ? std::u16string(w.call) : u"<none>", c.call ? c.call : u"<none>") << c.name;
        EXPECT_EQ(w.error, c.error) << c.name;
        EXPECT_EQ(w.written, c.written) << c.name;
        EXPECT_EQ(Names(folder), std::vector<std::wstring>{name}) << c.name << ": temporary file left";
    }
}

TEST(KeyValueFile, TheNewFileKeepsTheOldOnesAttributes) {
    // ReplaceFileW keeps them on Windows, with the security descriptor and
    // the streams; Wine's keeps none of them (and stores no access lists),
    // so the attributes are handed to the new file before it takes the place.
    for (DWORD attributes : {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)}) {
        TempFolder folder;
        const std::wstring path = folder / L"hidden.install";
        ASSERT_TRUE(WriteBytes(path, Utf16Bytes(L"A=1\r\n")));
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
        const kel::KeyValueWrite w = kel::WriteKeyValue(u"A", u"2", U(path));
        EXPECT_EQ(w.call, nullptr);
        EXPECT_EQ(GetFileAttributesW(path.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), attributes);
        EXPECT_EQ(Read(path, L"A"), L"2");
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(KeyValueFile, AFolderNamedNulGetsItsFile) {
    // Without its trailing separator the folder would name the device.
    TempFolder folder;
    const std::wstring nul = L"\\\\?\\" + folder.Path() + L"\\nul";
    ASSERT_TRUE(CreateDirectoryW(nul.c_str(), nullptr));
    const std::wstring path = folder.Path() + L"\\nul\\Zarvo.Kel.Service.EXE.install";
    const kel::KeyValueWrite created = kel::WriteKeyValue(u"DatabaseDropExisting", u"false", U(path));
    EXPECT_TRUE(created.written);
    EXPECT_EQ(created.call, nullptr);
    EXPECT_EQ(ReadBytes(path), Utf16Bytes(L"DatabaseDropExisting=false\r\n"));
    // Windows replaces the file whole; Wine's ReplaceFileW makes a file of its
    // own in the folder named without its separator, fails with 267, and the
    // file is written in place.
    const kel::KeyValueWrite replaced = kel::WriteKeyValue(u"UpgradeMode", u"true", U(path));
    EXPECT_TRUE(replaced.written);
    if (replaced.call) {
        EXPECT_EQ(std::u16string(replaced.call), u"ReplaceFile");
        EXPECT_EQ(replaced.error, DWORD(ERROR_DIRECTORY));
    }
    EXPECT_EQ(ReadBytes(path), Utf16Bytes(L"DatabaseDropExisting=false\r\nUpgradeMode=true\r\n"));
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((nul + L"\\*.tmp").c_str(), &data);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "temporary file left";
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    DeleteFileW((nul + L"\\Zarvo.Kel.Service.EXE.install").c_str());
    EXPECT_TRUE(RemoveDirectoryW(nul.c_str()));
}

TEST(KeyValueFile, AFolderThatDoesNotExistGetsNoFile) {
    TempFolder folder;
    const std::wstring path = folder / L"no\\such\\file.txt";
    const kel::KeyValueWrite w = kel::WriteKeyValue(u"K", u"v", U(path));
    EXPECT_FALSE(w.written);
    EXPECT_EQ(std::u16string(w.call), u"CreateFile");
    EXPECT_EQ(w.error, DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(Read(path, L"K"), L"<default>");
}

TEST(KeyValueFile, LeavesNoHandlesOpen) {
    TempFolder folder;
    const std::wstring path = folder / L"h.txt";
    int round = 0;
    EXPECT_EQ(KernelHandlesLeftBy([&] {
                  Write(path, L"K", std::to_wstring(++round));
                  Read(path, L"K");
                  Read(folder / L"missing", L"K");
              }),
              0);
}

}  // namespace
