// File digests through Wine's real mapping and read paths, the ANSI
// conversions, and the password actions through the DLL's exports.
#include <windows.h>

#include "codec/ansi_text.h"
#include "codec/digest_file.h"
#include "codec/md5.h"
#include "codec/password.h"
#include "support/wine_test.h"
#include "text/text.h"

#include <cstring>
#include <iterator>

using namespace kelt;

namespace {

const char16_t* U(const std::wstring& s) { return reinterpret_cast<const char16_t*>(s.c_str()); }

std::string Hex(const uint8_t* digest) {
    char16_t text[kel::kDigestTextChars];
    kel::DigestText(digest, text);
    return std::string(text, text + 32);
}

std::string DigestOf(const std::string& bytes) {
    uint8_t digest[kel::kDigestBytes];
    kel::mdaGenerate(bytes.data(), static_cast<uint32_t>(bytes.size()), digest);
    return Hex(digest);
}

std::string Pattern(size_t n) {
    std::string bytes(n, '\0');
    uint32_t x = 7;
    for (char& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

struct FileDigest {
    DWORD status;
    std::string digest;
};

FileDigest FromName(const std::wstring& path) {
    uint8_t digest[kel::kDigestBytes];
    std::memset(digest, 0xAA, sizeof digest);
    DWORD status = kel::mdaGenerateFromName(U(path), digest);
    return {status, Hex(digest)};
}

TEST(FileDigest, FilesJustBelowAndAt16MiBDigestLikeTheirBytes) {
    // 0xFFFFFF bytes go through the mapping, 0x1000000 through 16 reads of 1 MiB.
    TempFolder folder;
    const std::string bytes = Pattern(0x1000000);
    for (size_t size : {size_t{0xFFFFFF}, size_t{0x1000000}, size_t{0x1000000 + 12345}}) {
        const std::wstring path = folder / (L"package" + std::to_wstring(size) + L".exe");
        std::string content = size <= bytes.size() ? bytes.substr(0, size) : bytes + bytes.substr(0, size - bytes.size());
        ASSERT_TRUE(WriteBytes(path, content));
        const FileDigest d = FromName(path);
        EXPECT_EQ(d.status, 0u) << size;
        EXPECT_EQ(d.digest, DigestOf(content)) << size;
    }
}

TEST(FileDigest, SmallFilesAndTheRfcVectors) {
    TempFolder folder;
    const std::wstring path = folder / L"abc.txt";
    ASSERT_TRUE(WriteBytes(path, "abc"));
    EXPECT_EQ(FromName(path).status, 0u);
    EXPECT_EQ(FromName(path).digest, "900150983CD24FB0D6963F7D28E17F72");
}

TEST(FileDigest, AnEmptyFileNeverGivesStatusZero) {
    TempFolder folder;
    const std::wstring path = folder / L"empty.exe";
    ASSERT_TRUE(WriteBytes(path, ""));
    const FileDigest d = FromName(path);
    EXPECT_EQ(d.status, static_cast<DWORD>(ERROR_FILE_INVALID)) << "the mapping's refusal";
}

TEST(FileDigest, OpenFailuresAreReturnedUnchanged) {
    TempFolder folder;
    EXPECT_EQ(FromName(folder / L"missing.exe").status, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FromName(folder / L"no\\such.exe").status, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    uint8_t digest[kel::kDigestBytes];
    EXPECT_EQ(kel::mdaGenerateFromName(nullptr, digest), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    const std::wstring locked = folder / L"locked.exe";
    ASSERT_TRUE(WriteBytes(locked, "abc"));
    HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const FileDigest d = FromName(locked);
    CloseHandle(holder);
    EXPECT_EQ(d.status, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(d.digest, std::string(32, '0')) << "the digest is zero-filled";
}

TEST(FileDigest, AReadOnlyFileIsDigested) {
    TempFolder folder;
    const std::wstring path = folder / L"ro.exe";
    ASSERT_TRUE(WriteBytes(path, "abc"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    const FileDigest d = FromName(path);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(d.status, 0u);
    EXPECT_EQ(d.digest, "900150983CD24FB0D6963F7D28E17F72");
}

TEST(FileDigest, TheReadPathStartsAtTheBeginningAndReportsReadErrors) {
    TempFolder folder;
    const std::wstring path = folder / L"big.exe";
    const std::string bytes = Pattern(0x1000000 + 100);
    ASSERT_TRUE(WriteBytes(path, bytes));
    uint8_t digest[kel::kDigestBytes];
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        SetFilePointer(file, 5000, nullptr, FILE_BEGIN);
        EXPECT_EQ(kel::mdaGenerateFromFile(file, digest), 0u);
        CloseHandle(file);
        EXPECT_EQ(Hex(digest), DigestOf(bytes));
    }
    {
        // A handle without read access: no mapping, and the read fails with the system's code.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(kel::mdaGenerateFromFile(file, digest), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        CloseHandle(file);
    }
    EXPECT_EQ(kel::mdaGenerateFromFile(nullptr, digest), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
    EXPECT_EQ(kel::mdaGenerateFromFile(INVALID_HANDLE_VALUE, digest), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
    EXPECT_EQ(Hex(digest), std::string(32, '0'));
}

TEST(FileDigest, LeavesNoHandlesOpen) {
    TempFolder folder;
    const std::wstring small = folder / L"s.exe", large = folder / L"l.exe", empty = folder / L"e.exe";
    ASSERT_TRUE(WriteBytes(small, Pattern(1000)));
    ASSERT_TRUE(WriteBytes(large, Pattern(0x1000000)));
    ASSERT_TRUE(WriteBytes(empty, ""));
    EXPECT_EQ(KernelHandlesLeftBy([&] {
                  FromName(small);
                  FromName(large);
                  FromName(empty);
                  FromName(folder / L"missing");
              }, 2),
              0);
}

TEST(AnsiText, ConvertsThroughTheAnsiCodePage) {
    char16_t wide[16];
    EXPECT_EQ(kel::ansiToWide("b?YQA=", wide, 16), 0u);
    EXPECT_EQ(std::u16string(wide), u"b?YQA=");
    char ansi[16];
    EXPECT_EQ(kel::wideToAnsi(u"plain", ansi, 16), 0u);
    EXPECT_STREQ(ansi, "plain");
    // A character the code page lacks becomes its default character.
    if (GetACP() == 1252) {
        EXPECT_EQ(kel::wideToAnsi(u"\u00e9\u4e2d", ansi, 16), 0u);
        EXPECT_STREQ(ansi, "\xE9?");
        EXPECT_EQ(kel::ansiToWide("\xE9", wide, 16), 0u);
        EXPECT_EQ(std::u16string(wide), u"\u00e9");
    }
    char* dup = kel::wideToAnsiDup(u"abc");
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "abc");
    EXPECT_EQ(dup[6], 0) << "2 x length + 1 bytes, the last NUL";
    kel::FreeAnsi(dup);
}

TEST(AnsiText, WritesTheNulOnlyWhenThereIsRoom) {
    char16_t wide[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(kel::ansiToWide("abcd", wide, 4), 0u);
    EXPECT_EQ(std::u16string(wide, 4), u"abcd");
    EXPECT_EQ(kel::ansiToWide("abcde", wide, 4), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char ansi[3];
    EXPECT_EQ(kel::wideToAnsi(u"ab", ansi, 3), 0u);
    EXPECT_STREQ(ansi, "ab");
    EXPECT_EQ(kel::wideToAnsi(u"abcd", ansi, 3), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(EncodePassword, EncodesTheProxyPasswordInPlace) {
    struct Case {
        std::wstring plain, encoded;
    } cases[] = {
        {L"", L""},
        {L"a", L"b?YQA="},
        {L"Secret1", L"b?UwBlAGMAcgBlAHQAMQA="},
        {L"b?YQA=", L"b?YgA/AFkAUQBBAD0A"},  // not tested for being encoded already
    };
    for (const Case& c : cases) {
        Session s;
        s.Set(L"PROXY_PASSWORD", c.plain);
        EXPECT_EQ(s.Call("kelEncodePasswordMsi"), 0u);
        EXPECT_EQ(s.Get(L"PROXY_PASSWORD"), c.encoded);
        EXPECT_TRUE(s.Messages().empty()) << "the password is never logged";
    }
}

TEST(EncodePassword, APasswordLongerThan193CharactersIsEncodedWhole) {
    for (size_t n : {size_t{193}, size_t{194}, size_t{259}, size_t{400}}) {
        Session s;
        std::wstring plain(n, L'p');
        for (size_t k = 0; k < n; ++k) plain[k] = static_cast<wchar_t>(L'a' + k % 26);
        s.Set(L"PROXY_PASSWORD", plain);
        EXPECT_EQ(s.Call("kelEncodePasswordMsi"), 0u);
        const std::wstring encoded = s.Get(L"PROXY_PASSWORD");
        const size_t read = n < 259 ? n : 259;  // the property read keeps 259
        EXPECT_EQ(encoded.size(), 2 + 4 * ((2 * read + 2) / 3)) << n;
        char16_t back[kel::kPathChars * 3];
        EXPECT_EQ(kel::pwdDecode(std::size(back), U(encoded), back), 0u);
        EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t*>(back)), plain.substr(0, read));
    }
}

TEST(CheckPassword, LeavesTheTokensOfTheFailedRules) {
    struct Case {
        const wchar_t* password;
        const wchar_t* verdict;
    } cases[] = {
        {L"", L"[STR_CONSOLE_PASSWORD_EMPTY]\n[STR_CONSOLE_PASSWORD_LENGTH|6]\n[STR_CONSOLE_PASSWORD_ALPHANUMERIC]"},
        {L"ab12c", L"[STR_CONSOLE_PASSWORD_LENGTH|6]"},
        {L"abcdef", L"[STR_CONSOLE_PASSWORD_ALPHANUMERIC]"},
        {L"a1!@#$", L""},
        {L"\u00e9\u00e8\u00ea\u00eb\u00e0" L"1", L""},
    };
    for (const Case& c : cases) {
        Session s;
        s.Set(L"CONSOLE_PASSWORD_CHECK", L"stale");
        s.Set(L"CONSOLE_PASSWORD", c.password);
        EXPECT_EQ(s.Call("kelCheckPasswordMsi"), 0u);
        EXPECT_EQ(s.Get(L"CONSOLE_PASSWORD_CHECK"), c.verdict) << kelh::Utf8(c.password);
        ASSERT_EQ(s.PropertiesSet().size(), 1u);
        EXPECT_TRUE(s.Messages().empty());
    }
}

TEST(HashPassword, IsTheSaltedUtf16LeMd5InUpperCase) {
    struct Case {
        std::wstring password;
        const wchar_t* hash;
    } cases[] = {
        {L"", L"8B1F158D1D80C29FDC6214BAD4D92580"},
        {L"Secret1", L"FDED725A94EA2B45F0DAE9242252EAA3"},
        {L"p\u00e4ssw\u00f6rd9", L"0373989E2A7ABECE0D6296A3CBA492C1"},
        {std::wstring(228, L'x'), L"0C78086F98DD1FCC258D2F1754138DEC"},
        {std::wstring(300, L'x'), L"9873E9E6858F77BB6B5E850AD384FE49"},  // the property read keeps 259
    };
    for (const Case& c : cases) {
        Session s;
        s.Set(L"CONSOLE_PASSWORD", c.password);
        EXPECT_EQ(s.Call("kelHashPasswordMsi"), 0u);
        EXPECT_EQ(s.Get(L"CONSOLE_PASSWORD_HASH"), c.hash) << c.password.size();
        EXPECT_TRUE(s.Messages().empty());
    }
}

TEST(PasswordActions, LeaveNoHandlesOpen) {
    EXPECT_EQ(InstallerHandlesLeftBy([](Session& s) {
                  s.Set(L"CONSOLE_PASSWORD", L"Secret1");
                  s.Set(L"PROXY_PASSWORD", L"p");
                  s.Call("kelCheckPasswordMsi");
                  s.Call("kelHashPasswordMsi");
                  s.Call("kelEncodePasswordMsi");
              }),
              0);
    Session s;
    s.Set(L"CONSOLE_PASSWORD", L"Secret1");
    EXPECT_EQ(KernelHandlesLeftBy([&] {
                  s.Call("kelHashPasswordMsi");
                  s.Call("kelCheckPasswordMsi");
                  s.Call("kelEncodePasswordMsi");
              }),
              0);
}

}  // namespace
