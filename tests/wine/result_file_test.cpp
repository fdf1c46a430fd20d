// The service result file: read once, shown in the package's notice and
// deleted, with Wine's real files and Windows Installer.
#include "config_files/result_file.h"
#include "support/wine_test.h"

using namespace kelt;

namespace {

// Actions are given only a folder and join this name straight onto it, so the name must match
// theirs exactly.
const std::wstring kResultName = L"Zarvo.Kel.Service.EXE.result";

struct ResultFolder {
    TempFolder temp;
    // The trailing backslash is part of the data an action expects, since it adds the file name
    // without a separator of its own.
    std::wstring Folder() const { return temp.Path() + L"\\"; }
    std::wstring File() const { return temp / kResultName; }
};

std::wstring ReadResult(const std::wstring& path, bool* found) {
    char16_t text[kel::kResultChars];
    // A value no test text has as its length: if a successful read failed to set length, the size
    // check below would catch it.
    size_t length = 12345;
    *found = kel::ReadResultFile(reinterpret_cast<const char16_t*>(path.c_str()), text, kel::kResultChars, &length);
    // The buffer starts uninitialised, so this relies on ReadResultFile ending the text with a
    // null even when it reports failure.
    std::wstring out(reinterpret_cast<const wchar_t*>(text));
    // After a failed read only the text is checked, which must be empty; length is ignored then.
    EXPECT_EQ(out.size(), *found ? length : 0u);
    return out;
}

TEST(ReadResultFile, ReadsTheTextInEitherEncodingAndLeavesTheFile) {
    ResultFolder f;
    bool found = false;
    EXPECT_EQ(ReadResult(f.File(), &found), L"");
    EXPECT_FALSE(found);

    ASSERT_TRUE(WriteBytes(f.File(), Utf16Bytes(L"Setup failed.\r\nSee the log.")));
    EXPECT_EQ(ReadResult(f.File(), &found), L"Setup failed.\nSee the log.");
    EXPECT_TRUE(found);
    EXPECT_TRUE(FileExists(f.File()));

    // The literal is split before "es" because a hex escape takes every hex digit that follows,
    // and "e" would be read as part of \xA9.
    ASSERT_TRUE(WriteBytes(f.File(), "\xEF\xBB\xBF" "Base de donn\xC3\xA9" "es"));
    EXPECT_EQ(ReadResult(f.File(), &found), L"Base de donn\u00e9es");

    // An empty file differs from a missing one: both give empty text, but this one counts as
    // found.
    ASSERT_TRUE(WriteBytes(f.File(), ""));
    EXPECT_EQ(ReadResult(f.File(), &found), L"");
    EXPECT_TRUE(found);

    // Big-endian UTF-16 counts as a file that cannot be opened.
    ASSERT_TRUE(WriteBytes(f.File(), std::string("\xFE\xFF\x00" "a", 4)));
    ReadResult(f.File(), &found);
    EXPECT_FALSE(found);
}

TEST(ProcessResultFile, ShowsTheTextOnceInTheTemplateAndDeletesTheFile) {
    ResultFolder f;
    ASSERT_TRUE(WriteBytes(f.File(), Utf16Bytes(L"Database created.\r\nConsole ready.")));
    Session s;
    // The data holds a backslash and the letter n, two characters, which the action turns into one
    // line feed before the template goes into field 0.
    s.SetData(f.Folder() + L"|The service reports:\\n[1]\\nDone.");
    EXPECT_EQ(s.Call("kelProcessResultFileMsi"), 0u);
    ASSERT_EQ(s.Messages().size(), 1u);
    const Message& m = s.Messages()[0];
    EXPECT_EQ(m.type, 0x03000000u);
    ASSERT_EQ(m.fields.size(), 2u);
    EXPECT_EQ(m.fields[0], L"The service reports:\n[1]\nDone.");
    EXPECT_EQ(m.fields[1], L"Database created.\nConsole ready.");
    EXPECT_EQ(m.text, L"The service reports:\nDatabase created.\nConsole ready.\nDone.");
    EXPECT_FALSE(FileExists(f.File()));

    s.ClearMessages();
    // The same data again, with the file now gone: the action still succeeds and sends nothing,
    // neither a notice nor a log line.
    EXPECT_EQ(s.Call("kelProcessResultFileMsi"), 0u);
    EXPECT_TRUE(s.Messages().empty());
}

TEST(ProcessResultFile, TheResultTextIsShownAsWrittenInThePackagesNotice) {
    ResultFolder f;
    const std::wstring text = L"Failed for [KEL_SECRET] in [CustomActionData] {{detail}} [%PATH]";
    ASSERT_TRUE(WriteBytes(f.File(), Utf16Bytes(text)));
    Session s;
    // Set so that an expanded reference would show up as "hunter2" in the notice. Only the
    // template's [ProductName] may be replaced; the brackets and braces from the file must come
    // out unchanged.
    s.Set(L"KEL_SECRET", L"hunter2");
    // The package's own template may use its properties.
    s.Set(L"ProductName", L"Console");
    s.SetData(f.Folder() + L"|[ProductName]: [1]");
    EXPECT_EQ(s.Call("kelProcessResultFileMsi"), 0u);
    ASSERT_EQ(s.Messages().size(), 1u);
    EXPECT_EQ(s.Messages()[0].text, L"Console: " + text);
}

TEST(ProcessResultFile, TemplateLineBreaksAndLongOrEmptyTexts) {
    // In the first case the template has two backslashes before the n: the second one and the n
    // become a line feed, the first one stays. An empty result still gives a notice with an empty
    // field 1, and a text of 2000 characters is cut to 1023.
    struct Case {
        std::string bytes;
        std::wstring templ, field0, field1;
    } cases[] = {
        {Utf16Bytes(L"x"), L"A\\\\nB [1]", L"A\\\nB [1]", L"x"},
        {Utf16Bytes(L""), L"Nothing: [1]", L"Nothing: [1]", L""},
        {"", L"[1]", L"[1]", L""},
        {Utf16Bytes(std::wstring(2000, L'r')), L"[1]", L"[1]", std::wstring(1023, L'r')},
    };
    for (const Case& c : cases) {
        ResultFolder f;
        ASSERT_TRUE(WriteBytes(f.File(), c.bytes));
        Session s;
        s.SetData(f.Folder() + L"|" + c.templ);
        EXPECT_EQ(s.Call("kelProcessResultFileMsi"), 0u);
        ASSERT_EQ(s.Messages().size(), 1u);
        ASSERT_EQ(s.Messages()[0].fields.size(), 2u);
        EXPECT_EQ(s.Messages()[0].fields[0], c.field0);
        EXPECT_EQ(s.Messages()[0].fields[1], c.field1);
        // The file goes even when its text was empty or was cut, so the part cut off is not kept
        // anywhere.
        EXPECT_FALSE(FileExists(f.File()));
    }
}

TEST(ProcessResultFile, TooFewFieldsTouchNothing) {
    ResultFolder f;
    ASSERT_TRUE(WriteBytes(f.File(), Utf16Bytes(L"kept")));
    Session s;
    // Without a "|" there is one field and no template. The action stops while splitting its data,
    // before it reaches the file, and its one message is the log line checked below.
    s.SetData(f.Folder());
    EXPECT_EQ(s.Call("kelProcessResultFileMsi"), 87u);
    ASSERT_EQ(s.Messages().size(), 1u);
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"ParseParameters failed in kelProcessResultFileMsi"});
    EXPECT_TRUE(FileExists(f.File()));
}

TEST(ProcessResultFile, LeavesNoHandleOpen) {
    ResultFolder f;
    // The file is written inside the measured block because the action deletes it; without a fresh
    // file the run would skip the notice and its record.
    EXPECT_EQ(InstallerHandlesLeftBy([&](Session& s) {
        WriteBytes(f.File(), Utf16Bytes(L"text"));
        s.SetData(f.Folder() + L"|[1]");
        s.Call("kelProcessResultFileMsi");
    }), 0);
    // Opened outside the measured block, so that only what the action itself leaves open is
    // counted.
    Session s;
    s.SetData(f.Folder() + L"|[1]");
    EXPECT_EQ(KernelHandlesLeftBy([&] {
        WriteBytes(f.File(), Utf16Bytes(L"text"));
        s.Call("kelProcessResultFileMsi");
    }), 0);
}

}  // namespace
