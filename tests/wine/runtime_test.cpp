// The session services every action relies on, against Wine's msi.dll.
#include "runtime/handles.h"
#include "runtime/session.h"
#include "support/wine_test.h"

using namespace kelt;

namespace {

// A rule of two fields, as the file actions split their data.
constexpr kel::SplitRule kTwoFields{u"kelTwoFieldAction", kel::kDataChars, 2};

TEST(TestBed, RunsOnTheKindOfWindowsItsTestIsLabelledWith) {
    // wine-run.sh names the prefix it chose; on a real Windows machine
    // nothing does.
    wchar_t kind[16] = L"";
    DWORD length = GetEnvironmentVariableW(L"KEL_WINEARCH", kind, 16);
    // GetEnvironmentVariableW returns 0 for a missing variable and the size needed, 16 or more
    // here, for one that does not fit. In both cases kind holds no usable value.
    if (length == 0 || length >= 16) GTEST_SKIP() << "not started by wine-run.sh";
    EXPECT_STREQ(kind, On64BitWindows() ? L"win64" : L"win32");
    // The emulation this 32-bit program runs in, as the system reports it.
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    // A 32-bit process is reported as WOW64 only on 64-bit Windows, so this checks
    // On64BitWindows() against a second source.
    EXPECT_EQ(wow64 != FALSE, On64BitWindows());
}

TEST(LogLine, SendsAnInfoRecordWithTheKelTemplate) {
    Session s;
    ASSERT_EQ(s.OpenError(), 0u);
    s.Capture([&] { kel::LogLine(s.Handle(), u"CreateProcess %s error %u", u"a b.exe", 2u); });
    ASSERT_EQ(s.Messages().size(), 1u);
    const Message& m = s.Messages()[0];
    EXPECT_EQ(m.type, static_cast<UINT>(INSTALLMESSAGE_INFO));
    // The prefix comes from the record's template, while field 1 holds the formatted line alone.
    EXPECT_EQ(m.text, L"KEL: CreateProcess a b.exe error 2");
    ASSERT_EQ(m.fields.size(), 2u);
    EXPECT_EQ(m.fields[1], L"CreateProcess a b.exe error 2");
}

TEST(LogLine, CutsALongTextToTheFirst10239Characters) {
    Session s;
    std::u16string text(12000, u'x');
    // The letters run through the alphabet, so a cut at the wrong end or a lost piece would show.
    // The last character kept, at index 10238, is "u" (10238 % 26 = 20).
    for (size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char16_t>(u'a' + k % 26);
    s.Capture([&] { kel::LogLine(s.Handle(), u"%s", text.c_str()); });
    ASSERT_EQ(s.Logs().size(), 1u);
    std::wstring expected(reinterpret_cast<const wchar_t*>(text.data()), 10239);
    EXPECT_EQ(s.Logs()[0], expected);
}

TEST(LogLine, OutsideTextIsNeverAFormat) {
    Session s;
    // The argument has format marks of its own and nothing is passed for them; a second formatting
    // pass would read arguments that do not exist.
    s.Capture([&] { kel::LogLine(s.Handle(), u"%s", u"100%s done %u"); });
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"100%s done %u");
}

TEST(Question, OnlyYesCountsAsYes) {
    struct Case {
        int answer;
        bool yes;
    } cases[] = {{kelh::kAnswerYes, true}, {kelh::kAnswerNo, false}, {kelh::kAnswerCancel, false},
                 {kelh::kAnswerOk, false}, {kelh::kAnswerFail, false}};
    for (const Case& c : cases) {
        Session s;
        s.Answers({c.answer});
        // Starts as true, so a "no" has to come from AskYesNo and not from the starting value. A
        // failed message counts as "no" too, which keeps the database.
        bool yes = true;
        s.Capture([&] { yes = kel::AskYesNo(s.Handle(), u"Delete the database?"); });
        EXPECT_EQ(yes, c.yes) << "answer " << c.answer;
        ASSERT_EQ(s.Messages().size(), 1u);
        EXPECT_EQ(s.Messages()[0].type, 0x03000104u);
        EXPECT_EQ(s.Messages()[0].text, L"Delete the database?");
    }
}

TEST(Messages, NoticeAndErrorUseTheirTypes) {
    Session s;
    s.Capture([&] {
        // A notice takes a template and a text for its [1]; an error takes the text alone.
        kel::ShowNotice(s.Handle(), u"Result: [1]", u"all done");
        kel::ShowError(s.Handle(), u"Setup failed");
    });
    ASSERT_EQ(s.Messages().size(), 2u);
    EXPECT_EQ(s.Messages()[0].type, 0x03000000u);
    EXPECT_EQ(s.Messages()[0].text, L"Result: all done");
    EXPECT_EQ(s.Messages()[1].type, 0x01000000u);
    EXPECT_EQ(s.Messages()[1].text, L"Setup failed");
}

// The installer formats the text of a record's fields as it formats its
// template: a reference in outside text would be expanded wherever it goes.
TEST(InstallerFormatting, ExpandsReferencesInTheTemplateAndInFieldsAlike) {
    // This test calls the installer directly and not the session services. It pins down the
    // behaviour that makes escaping necessary, in fields as well as in templates.
    Session s;
    s.Set(L"KEL_SECRET", L"hunter2");
    SetEnvironmentVariableW(L"KEL_SECRET_VARIABLE", L"from the environment");
    // Field 0 is the template and fields 1 and 2 are its values. The session handle is passed so
    // that property references can be looked up.
    auto format = [&](const wchar_t* templ, const wchar_t* field1) {
        kel::MsiHandle record(MsiCreateRecord(2));
        MsiRecordSetStringW(record.Get(), 0, templ);
        MsiRecordSetStringW(record.Get(), 1, field1);
        MsiRecordSetStringW(record.Get(), 2, L"two");
        wchar_t text[256] = L"";
        DWORD count = 256;
        MsiFormatRecordW(s.Handle(), record.Get(), text, &count);
        return std::wstring(text);
    };
    EXPECT_EQ(format(L"a [KEL_SECRET] b", L""), L"a hunter2 b");
    EXPECT_EQ(format(L"<[1]>", L"a [KEL_SECRET] b"), L"<a hunter2 b>");
    EXPECT_EQ(format(L"<[1]>", L"[%KEL_SECRET_VARIABLE]"), L"<from the environment>");
    // Double braces mark a comment in installer text, so the whole piece disappears.
    EXPECT_EQ(format(L"<[1]>", L"{{hidden}}"), L"<>");
    // A record reference inside a field's text: Windows leaves it as it is,
    // Wine drops it.
    EXPECT_EQ(format(L"<[1]>", L"[2]"), OnWine() ? L"<>" : L"<[2]>");
    // The escapes give back their characters in both places.
    EXPECT_EQ(format(L"[\\[]KEL_SECRET[\\]] [\\{][\\}]", L""), L"[KEL_SECRET] {}");
    // What an escape gives back is not expanded again: [KEL_SECRET] stays as text although the
    // property is set. Escaping outside text once is therefore enough.
    EXPECT_EQ(format(L"<[1]>", L"[\\[]KEL_SECRET[\\]] [\\{][\\}]"), L"<[KEL_SECRET] {}>");
    // The variable belongs to the whole test process, so it is removed before other tests run.
    SetEnvironmentVariableW(L"KEL_SECRET_VARIABLE", nullptr);
}

TEST(Messages, OutsideTextIsShownAndLoggedAsWritten) {
    Session s;
    s.Set(L"KEL_SECRET", L"hunter2");
    // Gives [CustomActionData] a value that must not leak: an expanded reference would put the
    // password into the log or on the screen.
    s.SetData(L"\"C:\\setup.exe\" /password=deferredsecret");
    // Mixes references to a property, the deferred data, the environment, a file and a record
    // field with an escape already written out, brace groups and unpaired brackets. Even the
    // ready-made escape must be shown as typed and not turned into a single bracket.
    const std::u16string text =
        u"[KEL_SECRET] [CustomActionData] [%PATH] [#file] [~] [1] [\\[] {{gone}} {[KEL_SECRET] x} ]x[";
    // Copies unit by unit, which keeps the text intact because wchar_t is 16 bits wide on Windows.
    const std::wstring written(text.begin(), text.end());
    s.Capture([&] {
        kel::LogLine(s.Handle(), u"FailureMessage=%s", text.c_str());
        kel::ShowNotice(s.Handle(), u"Result: [1]", text.c_str());
        kel::ShowError(s.Handle(), text.c_str());
    });
    ASSERT_EQ(s.Messages().size(), 3u);
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"FailureMessage=" + written});
    EXPECT_EQ(s.Messages()[1].text, L"Result: " + written);
    EXPECT_EQ(s.Messages()[2].text, written);
    // Text without those characters goes in unchanged.
    s.ClearMessages();
    s.Capture([&] { kel::ShowError(s.Handle(), u"plain text"); });
    ASSERT_EQ(s.Messages().size(), 1u);
    // The fields are compared, not the shown text, because needless escapes would vanish in the
    // shown text. The single entry also shows that an error's text is field 0 itself.
    EXPECT_EQ(s.Messages()[0].fields, std::vector<std::wstring>{L"plain text"});
}

TEST(Properties, ReadsAreCutToTheBufferAndMissingOnesAreEmpty) {
    Session s;
    s.Set(L"LONG_VALUE", std::wstring(300, L'v'));
    char16_t buffer[kel::kPathChars];
    kel::GetProperty(s.Handle(), u"LONG_VALUE", buffer);
    // Of the 300 characters 259 remain, as the buffer's last place is needed for the closing null.
    EXPECT_EQ(std::u16string(buffer), std::u16string(259, u'v'));
    // The buffer still holds the long value, so the check below proves that a missing property
    // clears what was there.
    kel::GetProperty(s.Handle(), u"NOT_SET_ANYWHERE", buffer);
    EXPECT_EQ(buffer[0], 0);
}

TEST(DeferredData, TooFewFieldsLogTheActionsLine) {
    // Fields past the second are ignored, as with "a|b|c", and an empty field still counts, as
    // with "a|". Only a missing separator makes the read fail.
    struct Case {
        std::wstring data;
        bool ok;
        std::wstring first, second;
    } cases[] = {
        {L"a|b|c", true, L"a", L"b"},
        {L"a|", true, L"a", L""},
        {L"a", false, L"", L""},
        {L"", false, L"", L""},
    };
    for (const Case& c : cases) {
        Session s;
        s.SetData(c.data);
        kel::DeferredFields<kTwoFields> in;
        bool ok = false;
        s.Capture([&] { ok = in.Read(s.Handle()); });
        EXPECT_EQ(ok, c.ok) << kelh::Utf8(c.data);
        // The fields are looked at only after a successful read; a failed one is judged by its
        // single log line.
        if (ok) {
            EXPECT_EQ(reinterpret_cast<const wchar_t*>(in.field[0]), c.first);
            EXPECT_EQ(reinterpret_cast<const wchar_t*>(in.field[1]), c.second);
            EXPECT_TRUE(s.Logs().empty());
        } else {
            ASSERT_EQ(s.Logs().size(), 1u);
            EXPECT_EQ(s.Logs()[0], L"ParseParameters failed in kelTwoFieldAction");
        }
    }
}

TEST(Records, EveryRecordIsClosed) {
    int left = InstallerHandlesLeftBy([](Session& s) {
        // Gives AskYesNo a prepared reply, so the question is answered without a user.
        s.Answers({kelh::kAnswerYes});
        s.Capture([&] {
            kel::LogLine(s.Handle(), u"line %u", 1u);
            kel::AskYesNo(s.Handle(), u"Question?");
            kel::ShowNotice(s.Handle(), u"[1]", u"notice");
            kel::ShowError(s.Handle(), u"error");
        });
    });
    EXPECT_EQ(left, 0);
}

// An owner whose closing call sets an error of its own, as a failing close does.
struct ErrorSettingTraits {
    static int Invalid() { return 0; }
    static bool Valid(int h) { return h != 0; }
    // Leaves a different error behind on each close, so an owner that does not save and restore
    // the last error is caught.
    static void Close(int) { SetLastError(ERROR_INVALID_HANDLE); }
};

TEST(Owned, ClosingKeepsTheErrorOfTheCallBefore) {
    kel::Owned<int, ErrorSettingTraits> replaced(7);
    SetLastError(ERROR_ACCESS_DENIED);
    // Reset closes 7 before or after taking over 8, and either way the caller must still see the
    // error set just above.
    replaced.Reset(8);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    {
        // The same rule for the destructor, which runs at the end of this block. Code can thus
        // return early after a failed call and still report why it failed.
        kel::Owned<int, ErrorSettingTraits> leaving(9);
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
