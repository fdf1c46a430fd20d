// The program path of a command line put in quotes before it is started or
// registered, so that no program planted at one of its blanks runs instead.
#include <gtest/gtest.h>

#include <string>

#include "programs/program_path.h"
#include "test_text.h"

using namespace kel;
using kelunit::Utf8;

namespace {

std::u16string Quoted(std::u16string_view line, size_t cch = kQuotedLineChars, bool* whole = nullptr) {
    std::u16string out(cch + 1, u'#');
    const bool fit = QuoteProgramPath(line, out.data(), cch);
    if (whole) *whole = fit;
    return std::u16string(out.data());
}

TEST(ProgramPath, AnUnquotedPathWithABlankIsQuotedUpToItsExe) {
    const struct {
        const char16_t* line;
        const char16_t* started;
    } cases[] = {
        {u"C:\\Program Files\\My App\\svc.exe", u"\"C:\\Program Files\\My App\\svc.exe\""},
        {u"C:\\Program Files\\My App\\svc.exe -service \"a b\"", u"\"C:\\Program Files\\My App\\svc.exe\" -service \"a b\""},
        {u"C:\\Program Files\\Setup.EXE\t/q", u"\"C:\\Program Files\\Setup.EXE\"\t/q"},
        {u"C:\\Program\tFiles\\x.exe", u"\"C:\\Program\tFiles\\x.exe\""},
        // Only a ".exe" that ends a word counts.
        {u"C:\\My Tools\\a.exec\\run.exe arg", u"\"C:\\My Tools\\a.exec\\run.exe\" arg"},
        {u"C:\\My App.exe\\x.exe", u"\"C:\\My App.exe\\x.exe\""},
        // Blanks in front of the program stay in front of its quotes.
        {u"  C:\\Program Files\\x.exe /s", u"  \"C:\\Program Files\\x.exe\" /s"},
        {u"\\\\server\\share name\\tool.exe", u"\"\\\\server\\share name\\tool.exe\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Quoted(c.line), c.started) << Utf8(c.line);
}

TEST(ProgramPath, EveryOtherLineStaysExactlyAsGiven) {
    const char16_t* const lines[] = {
        u"\"C:\\Program Files\\My App\\svc.exe\" -x",
        u"  \"C:\\Program Files\\x.exe\"",
        u"C:\\Kel\\svc.exe -name \"My Service\"",
        u"C:\\Kel\\svc.exe",
        u"msiexec.exe /x {code} /qn",
        u"C:\\Program Files\\tool.cmd arg",  // no ".exe" at all
        u"C:\\Program Files\\svc.exec",
        u"C:\\My.exe Folder\\svc.exe",  // the first ".exe" holds no blank before it
        u"C:\\a b\"c\\x.exe",            // a quote inside: not quoted again
        u"",
        u"   ",
    };
    for (const char16_t* line : lines) EXPECT_EQ(Quoted(line), line) << Utf8(line);
}

TEST(ProgramPath, ALineOfDeferredDataAlwaysFitsAndATooSmallBufferIsReported) {
    std::u16string line = u"C:\\Program Files\\" + std::u16string(1023 - 21, u'p') + u".exe";
    ASSERT_EQ(line.size(), 1023u);
    bool whole = false;
    EXPECT_EQ(Quoted(line, kQuotedLineChars, &whole), u"\"" + line + u"\"");
    EXPECT_TRUE(whole);
    Quoted(line, kDataChars, &whole);
    EXPECT_FALSE(whole);
    EXPECT_EQ(std::u16string(QuotedCommandLine(line.c_str()).text), u"\"" + line + u"\"");
}

}  // namespace
