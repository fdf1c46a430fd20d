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
    if (length == 0 || length >= 16) GTEST_SKIP() << "not started by wine-run.sh";
    EXPECT_STREQ(kind, On64BitWindows() ? L"win64" : L"win32");
    // The emulation this 32-bit program runs in, as the system reports it.
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_EQ(wow64 != FALSE, On64BitWindows());
}

TEST(LogLine, SendsAnInfoRecordWithTheKelTemplate) {
    Session s;
    ASSERT_EQ(s.OpenError(), 0u);
    s.Capture([&] { kel::LogLine(s.Handle(), u"CreateProcess %s error %u", u"a b.exe", 2u); });
    ASSERT_EQ(s.Messages().size(), 1u);
    const Message& m = s.Messages()[0];
    EXPECT_EQ(m.type, static_cast<UINT>(INSTALLMESSAGE_INFO));
    EXPECT_EQ(m.text, L"KEL: CreateProcess a b.exe error 2");
    ASSERT_EQ(m.fields.size(), 2u);
    EXPECT_EQ(m.fields[1], L"CreateProcess a b.exe error 2");
}

TEST(LogLine, CutsALongTextToTheFirst10239Characters) {
    Session s;
    std::u16string text(12000, u'x');
    for (size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char16_t>(u'a' + k % 26);
    s.Capture([&] { kel::LogLine(s.Handle(), u"%s", text.c_str()); });
    ASSERT_EQ(s.Logs().size(), 1u);
    std::wstring expected(reinterpret_cast<const wchar_t*>(text.data()), 10239);
    EXPECT_EQ(s.Logs()[0], expected);
}

TEST(LogLine, OutsideTextIsNeverAFormat) {
    Session s;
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
        kel::ShowNotice(s.Handle(), u"Result: [1]", u"all done");
        kel::ShowError(s.Handle(), u"Setup failed");
    });
    ASSERT_EQ(s.Messages().size(), 2u);
    EXPECT_EQ(s.Messages()[0].type, 0x03000000u);
    EXPECT_EQ(s.Messages()[0].text, L"Result: all done");
    EXPECT_EQ(s.Messages()[1].type, 0x01000000u);
    EXPECT_EQ(s.Messages()[1].text, L"Setup failed");
}

TEST(Properties, ReadsAreCutToTheBufferAndMissingOnesAreEmpty) {
    Session s;
    s.Set(L"LONG_VALUE", std::wstring(300, L'v'));
    char16_t buffer[kel::kPathChars];
    kel::GetProperty(s.Handle(), u"LONG_VALUE", buffer);
    EXPECT_EQ(std::u16string(buffer), std::u16string(259, u'v'));
    kel::GetProperty(s.Handle(), u"NOT_SET_ANYWHERE", buffer);
    EXPECT_EQ(buffer[0], 0);
}

TEST(DeferredData, TooFewFieldsLogTheActionsLine) {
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
    static void Close(int) { SetLastError(ERROR_INVALID_HANDLE); }
};

TEST(Owned, ClosingKeepsTheErrorOfTheCallBefore) {
    kel::Owned<int, ErrorSettingTraits> replaced(7);
    SetLastError(ERROR_ACCESS_DENIED);
    replaced.Reset(8);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    {
        kel::Owned<int, ErrorSettingTraits> leaving(9);
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
