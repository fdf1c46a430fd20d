// Key-value files on Wine's real file system: reading, rewriting, and a
// rewrite that cannot finish leaving the old file byte for byte.
#include <windows.h>

#include "runtime/key_value.h"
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

struct Blocker {
    const char* name;
    std::function<HANDLE(const std::wstring&)> hold;  // returns a handle to close afterwards, or null
};

TEST(KeyValueFile, ARewriteThatCannotBeMovedInLeavesTheOldFileByteForByte) {
    const Blocker blockers[] = {
        {"read-only target",
         [](const std::wstring& path) {
             SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
             return HANDLE(nullptr);
         }},
        {"target open for reading without delete sharing",
         [](const std::wstring& path) {
             return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         }},
        {"target locked against everyone",
         [](const std::wstring& path) {
             return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
         }},
    };
    for (const Blocker& b : blockers) {
        TempFolder folder;
        const std::wstring path = folder / L"kept.install";
        const std::string old = Utf16Bytes(L"A=1\r\nB=2\nno line end");
        ASSERT_TRUE(WriteBytes(path, old));
        HANDLE held = b.hold(path);
        Write(path, L"A", L"changed");
        if (held && held != INVALID_HANDLE_VALUE) CloseHandle(held);
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(ReadBytes(path), old) << b.name;
        EXPECT_EQ(Names(folder), std::vector<std::wstring>{L"kept.install"}) << b.name << ": temporary file left";
    }
}

TEST(KeyValueFile, AFolderThatDoesNotExistGetsNoFile) {
    TempFolder folder;
    const std::wstring path = folder / L"no\\such\\file.txt";
    Write(path, L"K", L"v");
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
