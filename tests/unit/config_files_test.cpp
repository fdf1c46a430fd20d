#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "config_files/install_params.h"
#include "config_files/mirror_settings.h"
#include "config_files/result_text.h"
#include "config_files/versions.h"
#include "files/key_value_lines.h"
#include "test_text.h"

using namespace kel;

namespace {

using kelunit::Utf8;

std::u16string Decode(const std::string& bytes, size_t cch = kResultChars, bool* ok = nullptr) {
    std::vector<char16_t> text(cch + 1, u'#');
    size_t length = 99;
    bool read = DecodeResultText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), text.data(), cch,
                                 &length);
    if (ok) *ok = read;
    if (!read) return u"<none>";
    std::u16string out(text.data());
    EXPECT_EQ(out.size(), length);
    return out;
}

std::string Le(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
    return bytes;
}

TEST(DecodeResultText, MarkDecidesTheEncodingAndCrLfIsOneLineFeed) {
    const std::string mark16("\xFF\xFE", 2), mark8("\xEF\xBB\xBF");
    EXPECT_EQ(Decode(mark16 + Le(u"Done.\r\nSee the log.")), u"Done.\nSee the log.");
    EXPECT_EQ(Decode(Le(u"no mark\r\n")), u"no mark\n");
    EXPECT_EQ(Decode(mark8 + "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\r\n"), u"caf\u00e9 \u4e2d \U0001F600\n");
    // A CR that no LF follows stays; CR CR LF keeps the first CR.
    EXPECT_EQ(Decode(mark16 + Le(u"a\rb\r\r\nc\r")), u"a\rb\r\nc\r");
    EXPECT_EQ(Decode(mark16), u"");
    EXPECT_EQ(Decode(""), u"");
    // Broken UTF-8 gives replacement characters, not a stop.
    EXPECT_EQ(Decode(mark8 + "a\xC3z\xFF" "b"), u"a\uFFFDz\uFFFDb");
    // An odd last byte of UTF-16 is no character.
    EXPECT_EQ(Decode(mark16 + Le(u"ab") + "x"), u"ab");
    bool ok = true;
    EXPECT_EQ(Decode("\xFE\xFF\x00" "a", kResultChars, &ok), u"<none>");
    EXPECT_FALSE(ok);
}

TEST(DecodeResultText, KeepsTheFirst1023Characters) {
    std::u16string text;
    for (int k = 0; k < 2000; ++k) text += static_cast<char16_t>(u'a' + k % 26);
    std::u16string got = Decode(std::string("\xFF\xFE", 2) + Le(text));
    EXPECT_EQ(got, text.substr(0, 1023));
    // Line ends folded before counting: 1,023 line feeds from 1,023 CR LF pairs.
    std::u16string lines;
    for (int k = 0; k < 1500; ++k) lines += u"\r\n";
    EXPECT_EQ(Decode(Le(lines)), std::u16string(1023, u'\n'));
    // A pair that would not fit whole is left out.
    std::u16string pairs = std::u16string(1022, u'x') + u"\U0001F600";
    EXPECT_EQ(Decode(Le(pairs)), std::u16string(1022, u'x'));
    // The bytes a caller reads are enough for 1,023 four-byte characters.
    std::string utf8("\xEF\xBB\xBF");
    for (int k = 0; k < 2100; ++k) utf8 += "\xF0\x9F\x98\x80";
    ASSERT_GT(utf8.size(), kResultReadBytes);
    std::u16string four = Decode(utf8.substr(0, kResultReadBytes));
    EXPECT_EQ(four.size(), 1022u);  // 511 pairs; the 512th would need a 1,024th place
}

TEST(ExpandLineBreaks, ReplacesBackslashNLeftToRight) {
    const std::u16string cases[][2] = {
        {u"First.\\nSecond.", u"First.\nSecond."},
        {u"\\\\n", u"\\\n"},
        {u"\\n\\n[1]", u"\n\n[1]"},
        {u"a\\tb\\", u"a\\tb\\"},
        {u"\\nn\\", u"\nn\\"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        std::u16string text = c[0];
        ExpandLineBreaks(text.data());
        EXPECT_EQ(std::u16string(text.c_str()), c[1]);
    }
}

TEST(PreviousVersionText, SplitsTheThirdNumberIntoThirdAndFourth) {
    const std::u16string cases[][2] = {
        {u"1.3.8195", u"1.3.2.3"},
        {u"2.0.4096", u"2.0.1.0"},
        {u"1.1.4095", u"1.1.0.4095"},
        {u"1.3", u"1.3"},
        {u"x.y.z", u"x.y.z"},
        {u" 1. 2. 3rest", u"1.2.0.3"},
        {u"1.2.3.4", u"1.2.0.3"},
        {u"", u""},
        {u"4294967295.1.4294967295", u"4294967295.1.1048575.4095"},
        {u"1.2.-1", u"1.2.1048575.4095"},
    };
    for (const auto& c : cases) {
        char16_t text[100];
        PreviousVersionText(c[0].c_str(), text, 100);
        EXPECT_EQ(std::u16string(text), c[1]) << std::string(c[0].begin(), c[0].end());
    }
    // A text that is not a version is kept to 99 characters.
    std::u16string long_(300, u'v');
    char16_t text[100];
    PreviousVersionText(long_.c_str(), text, 100);
    EXPECT_EQ(std::u16string(text), long_.substr(0, 99));
}

TEST(CompareVersion, FourUnsignedNumbersInOrder) {
    struct Case {
        std::u16string text, reference;
        int order;
    } cases[] = {
        {u"1.1.132.14", u"1.1.132.15", -1}, {u"1.1.132.15", u"1.1.132.15", 0}, {u"1.1.132.16", u"1.1.132.15", 1},
        {u"1.2.0.0", u"1.1.132.15", 1},     {u"1.3", u"1.1.132.15", -1},       {u"x.y.z", u"1.1.132.15", -1},
        {u"0.0.0.0", u"1.1.132.15", -1},    {u"1.1.132.15", u"1.3", 1},        {u"", u"", -1},
        {u"10.0.0.0", u"9.99.99.99", 1},    {u"1.1.132.15.9", u"1.1.132.15", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersion(c.text.c_str(), c.reference.c_str()), c.order)
            << std::string(c.text.begin(), c.text.end());
    }
}

struct MirrorCase {
    std::vector<std::u16string> fields;
    std::vector<std::pair<std::u16string, std::u16string>> writes;
};

TEST(PlanMirrorWrites, KeysInOrderForEachProxyKind) {
    auto fields = [](std::u16string type, std::u16string auth, std::u16string root = u"C:\\M\\") {
        return std::vector<std::u16string>{u"T", u"F", type, u"proxy", u"3128", auth, u"bob", u"b?cwBlAGMA",
                                           root, u"C:\\L/", u"C:\\D"};
    };
    const MirrorCase cases[] = {
        {fields(u"proxycern", u"Basic"),
         {{u"http_proxy_type", u"2"}, {u"http_proxy_address", u"proxy"}, {u"http_proxy_port", u"3128"},
          {u"http_proxy_username", u"bob"}, {u"http_proxy_password", u"b?cwBlAGMA"}, {u"http_proxy_ntlm", u"0"},
          {u"mirror_root", u"C:\\M"}, {u"mirror_logs", u"C:\\L"}, {u"distrib_root", u"C:\\D"}}},
        {fields(u"ProxyCern", u"ntlm"),
         {{u"http_proxy_type", u"2"}, {u"http_proxy_address", u"proxy"}, {u"http_proxy_port", u"3128"},
          {u"http_proxy_username", u"bob"}, {u"http_proxy_password", u"b?cwBlAGMA"}, {u"http_proxy_ntlm", u"1"},
          {u"mirror_root", u"C:\\M"}, {u"mirror_logs", u"C:\\L"}, {u"distrib_root", u"C:\\D"}}},
        {fields(u"PROXYCERN", u"no", u"C:\\M\\\\"),
         {{u"http_proxy_type", u"2"}, {u"http_proxy_address", u"proxy"}, {u"http_proxy_port", u"3128"},
          {u"mirror_root", u"C:\\M\\"}, {u"mirror_logs", u"C:\\L"}, {u"distrib_root", u"C:\\D"}}},
        {fields(u"Direct", u"NTLM", u"\\"),
         {{u"http_proxy_type", u"0"}, {u"mirror_root", u""}, {u"mirror_logs", u"C:\\L"},
          {u"distrib_root", u"C:\\D"}}},
        {fields(u"", u"", u""),
         {{u"http_proxy_type", u"0"}, {u"mirror_root", u""}, {u"mirror_logs", u"C:\\L"},
          {u"distrib_root", u"C:\\D"}}},
    };
    for (const MirrorCase& c : cases) {
        std::vector<std::u16string> storage = c.fields;
        char16_t* field[kMirrorFieldCount];
        for (size_t k = 0; k < kMirrorFieldCount; ++k) field[k] = storage[k].data();
        MirrorWrite writes[kMirrorMaxWrites];
        size_t n = PlanMirrorWrites(field, writes);
        ASSERT_EQ(n, c.writes.size());
        for (size_t k = 0; k < n; ++k) {
            EXPECT_EQ(std::u16string(writes[k].key), c.writes[k].first);
            EXPECT_EQ(std::u16string(writes[k].value), c.writes[k].second);
        }
    }
}

}  // namespace

namespace {

TEST(AsksToKeepDatabase, OnlyANewInstallationOutsideCustomMode) {
    EXPECT_TRUE(AsksToKeepDatabase(u"", u"Express"));
    EXPECT_TRUE(AsksToKeepDatabase(u"", u""));
    EXPECT_FALSE(AsksToKeepDatabase(u"", u"Custom"));
    EXPECT_FALSE(AsksToKeepDatabase(u"", u"cUSTOM"));
    EXPECT_FALSE(AsksToKeepDatabase(u"{OLD-PRODUCT}", u"Express"));
    EXPECT_FALSE(AsksToKeepDatabase(u"1", u"Custom"));
}

// The masked log lines of the pieces, as the log shows them (up to a NUL).
std::vector<std::u16string> Logged(const std::vector<std::u16string>& pieces) {
    ConfigLogMasker masker;
    std::vector<std::u16string> logged;
    for (std::u16string piece : pieces) {
        const size_t kept = masker.Prepare(piece.data(), piece.size());
        EXPECT_TRUE(std::all_of(piece.begin() + kept, piece.end(), [](char16_t c) { return c == 0; }));
        logged.push_back(piece.c_str());
    }
    return logged;
}

TEST(ConfigLogMasker, MasksBehindTheFirstKeyOfALineToItsEnd) {
    const std::u16string stars8(8, u'*');
    struct Case {
        const char* name;
        std::vector<std::u16string> pieces, logged;
    } cases[] = {
        {"no secret", {u"DatabaseDropExisting=true\r\n"}, {u"DatabaseDropExisting=true"}},
        {"behind the key", {u"DbPassword=s3cr=t;x\r\n"}, {u"DbPassword=" + stars8}},
        {"nothing behind it", {u"Password=\r\n"}, {u"Password="}},
        {"the first key counts", {u"SqlPassword=a Password=b"}, {u"SqlPassword=" + std::u16string(12, u'*')}},
        {"any letter case", {u"ADMINPASSWORD=hunter2"}, {u"ADMINPASSWORD=*******"}},
        {"lower case with LF", {u"password=x\n"}, {u"password=*"}},
        {"not the key", {u"Passwords=x"}, {u"Passwords=x"}},
        {"no equals", {u"Password"}, {u"Password"}},
        {"only line ends", {u"\r\n", u"\r", u""}, {u"", u"", u""}},
        {"a lone CR at the end goes", {u"a=b\r"}, {u"a=b"}},
        {"the secret goes on in the later pieces of its line",
         {u"Name=a\n", u"DbPassword=xxxxx", u"yyyy", u"zz\n", u"After=visible\n"},
         {u"Name=a", u"DbPassword=*****", u"****", u"**", u"After=visible"}},
        {"a long line without a key stays", {u"LongName=vvvv", u"vv\n", u"\r\n"}, {u"LongName=vvvv", u"vv", u""}},
        {"the key split over two pieces", {u"abc Passw", u"ord=QZ7\n", u"Next=1\n"},
         {u"abc Passw", u"ord=***", u"Next=1"}},
        {"split right behind the equals sign", {u"Password=", u"QZ7\n"}, {u"Password=", u"***"}},
        {"a NUL before the key hides nothing", {std::u16string(u"a\0b Password=QZ7", 16), u"Z7\n"},
         {u"a", u"**"}},
        {"a NUL in the secret is masked too", {std::u16string(u"Password=Q\0Z\n", 13)}, {u"Password=***"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Logged(c.pieces), c.logged) << c.name;
}

// A secret that shares no character and no byte with the rest of the files.
const std::u16string kSecret = u"Q!#~^`|&";

// True when a logged line shows some character of the secret, as a
// character or as a byte of one (text in an 8-bit encoding read as UTF-16).
bool ShowsSecret(const std::u16string& line) {
    for (char16_t c : line) {
        for (char16_t s : kSecret) {
            if (c == s || (c & 0xFF) == s || (c >> 8) == s) return true;
        }
    }
    return false;
}

std::string Utf16Le(const std::u16string& text, bool mark) {
    std::string bytes = mark ? "\xFF\xFE" : "";
    for (char16_t c : text) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
    return bytes;
}

std::string Utf16Be(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) bytes += static_cast<char>(c >> 8), bytes += static_cast<char>(c & 0xFF);
    return bytes;
}


// The pieces of a file, in order.
class PieceList final : public kel::KeyValuePieces {
public:
    void Piece(const char16_t* piece, size_t length) override { pieces.emplace_back(piece, length); }
    std::vector<std::u16string> pieces;
};

std::vector<std::u16string> LoggedFile(const std::string& bytes) {
    PieceList list;
    kel::ForEachKeyValuePiece(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), list);
    return Logged(list.pieces);
}

TEST(ConfigLogMasker, NoCharacterOfASecretReachesTheLogWherePiecesFall) {
    // The line before the key, so that the piece boundary (1,023 characters,
    // or 2,046 bytes of 8-bit text read as UTF-16) falls on every character
    // of the key and of the secret.
    auto line = [](size_t filler, const std::u16string& key) {
        return std::u16string(filler, u'-') + key + kSecret + u"\r\nAfter=visible\r\n";
    };
    struct Case {
        const char* name;
        std::function<std::string(size_t)> file;
        size_t firstFiller, lastFiller;
        bool afterLineVisible;  // the next line is logged as it is
    } cases[] = {
        {"UTF-16LE", [&](size_t n) { return Utf16Le(line(n, u"Password="), true); }, 1000, 1024, true},
        {"UTF-16LE without a mark, lower case",
         [&](size_t n) { return Utf16Le(line(n, u"password="), false); }, 1000, 1024, true},
        {"UTF-8", [&](size_t n) { return "\xEF\xBB\xBF" + Utf8(line(n, u"Password=")); }, 1000, 1024, true},
        {"a NUL earlier on the line",
         [&](size_t n) { return Utf16Le(std::u16string(u"x\0", 2) + line(n, u"DbPassword="), true); }, 995, 1024,
         true},
        {"UTF-8 without a mark, read as UTF-16LE",
         [&](size_t n) { return Utf8(line(n, u"Password=")); }, 2020, 2050, false},
        {"UTF-8 without a mark, upper case",
         [&](size_t n) { return Utf8(line(n, u"DB_PASSWORD=")); }, 2020, 2050, false},
        {"UTF-16BE without a mark, read as UTF-16LE",
         [&](size_t n) { return Utf16Be(line(n, u"Password=")); }, 1000, 1024, false},
    };
    for (const Case& c : cases) {
        for (size_t n = c.firstFiller; n <= c.lastFiller; ++n) {
            const std::vector<std::u16string> logged = LoggedFile(c.file(n));
            ASSERT_FALSE(logged.empty()) << c.name;
            for (const std::u16string& l : logged) EXPECT_FALSE(ShowsSecret(l)) << c.name << ", filler " << n;
            if (c.afterLineVisible) EXPECT_EQ(logged.back(), u"After=visible") << c.name << ", filler " << n;
        }
    }
}

}  // namespace
