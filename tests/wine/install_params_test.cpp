// The install-parameters file as the actions leave it (bytes, order of the
// lines) and as they log it, with Wine's real files and Windows Installer.
#include "support/wine_test.h"

using namespace kelt;

namespace {

const std::wstring kParamsName = L"Zarvo.Kel.Service.EXE.install";

struct ParamsFolder {
    TempFolder temp;
    std::wstring Folder() const { return temp.Path() + L"\\"; }
    std::wstring File() const { return temp / kParamsName; }
};

std::wstring DeleteFlagData(const ParamsFolder& f, const std::wstring& marker, const std::wstring& mode,
                            const std::wstring& version) {
    return L"Keep the existing database?|" + f.Folder() + L"|" + marker + L"|" + mode + L"|" + version;
}

TEST(SetDeleteDbFlag, ANewInstallationInCustomModeIsNotAsked) {
    for (const wchar_t* mode : {L"Custom", L"cUSTOM"}) {
        ParamsFolder f;
        Session s;
        s.SetData(DeleteFlagData(f, L"", mode, L"1.3.8195"));
        EXPECT_EQ(s.Call("kelSetDeleteDbFlagMsi"), 0u);
        EXPECT_EQ(ReadBytes(f.File()),
                  Utf16Bytes(L"DatabaseDropExisting=false\r\nUpgradeMode=false\r\nPreviousVersion=\r\n"));
        EXPECT_EQ(s.Logs(), (std::vector<std::wstring>{L"DatabaseDropExisting=false", L"UpgradeMode=false",
                                                       L"PreviousVersion="}));
        EXPECT_EQ(s.Messages().size(), 3u);  // log lines only, no question
    }
}

TEST(SetDeleteDbFlag, OnlyAYesKeepsTheDatabaseOfANewInstallation) {
    struct Case {
        int answer;
        std::wstring drop;
    } cases[] = {{kelh::kAnswerYes, L"false"}, {kelh::kAnswerNo, L"true"}, {kelh::kAnswerCancel, L"true"},
                 {kelh::kAnswerFail, L"true"}};
    for (const Case& c : cases) {
        ParamsFolder f;
        Session s;
        s.Answers({c.answer});
        s.SetData(DeleteFlagData(f, L"", L"Express", L""));
        EXPECT_EQ(s.Call("kelSetDeleteDbFlagMsi"), 0u);
        ASSERT_FALSE(s.Messages().empty());
        EXPECT_EQ(s.Messages()[0].type, 0x03000104u);
        EXPECT_EQ(s.Messages()[0].text, L"Keep the existing database?");
        EXPECT_EQ(ReadBytes(f.File()),
                  Utf16Bytes(L"DatabaseDropExisting=" + c.drop + L"\r\nUpgradeMode=false\r\nPreviousVersion=\r\n"))
            << c.answer;
    }
}

TEST(SetDeleteDbFlag, AnUpgradeKeepsTheDatabaseAndStoresFourNumbers) {
    const std::wstring cases[][2] = {
        {L"1.3.8195", L"1.3.2.3"}, {L"2.0.4096", L"2.0.1.0"}, {L"1.3", L"1.3"}, {L"x.y.z", L"x.y.z"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        ParamsFolder f;
        Session s;
        s.SetData(DeleteFlagData(f, L"{0C4A5B7E-OLD}", L"Express", c[0]));
        EXPECT_EQ(s.Call("kelSetDeleteDbFlagMsi"), 0u);
        EXPECT_EQ(ReadBytes(f.File()), Utf16Bytes(L"DatabaseDropExisting=false\r\nUpgradeMode=true\r\nPreviousVersion=" +
                                                  c[1] + L"\r\n"))
            << kelh::Utf8(c[0]);
        for (const Message& m : s.Messages()) EXPECT_EQ(m.kind, L"log");
    }
}

// A file that another program wrote: UTF-8 with its mark, duplicate keys
// in other letter case, long values, secrets, and no final line end.
std::string ForeignFile(const std::string& longValue) {
    return "\xEF\xBB\xBF" "ServerMgmtPort=8080\r\nupgrademode=true\r\nDbPassword=Pr1v4te!\r\n"
           "Comment=" + longValue + "\r\n\r\nadminpassword=Low3rCase\r\nUPGRADEMODE=false\r\nDatabaseDropExisting=maybe";
}

TEST(SetDeleteDbFlag, RewritesAForeignFileKeepingEveryOtherLine) {
    ParamsFolder f;
    const std::string longValue(300, 'v');
    ASSERT_TRUE(WriteBytes(f.File(), ForeignFile(longValue)));
    Session s;
    s.SetData(DeleteFlagData(f, L"1", L"Custom", L"1.3.8195"));
    EXPECT_EQ(s.Call("kelSetDeleteDbFlagMsi"), 0u);
    const std::wstring wideLong(300, L'v');
    EXPECT_EQ(ReadBytes(f.File()),
              Utf16Bytes(L"ServerMgmtPort=8080\r\nDbPassword=Pr1v4te!\r\nComment=" + wideLong +
                         L"\r\n\r\nadminpassword=Low3rCase\r\nDatabaseDropExisting=false\r\nUpgradeMode=true\r\n"
                         L"PreviousVersion=1.3.2.3\r\n"));
    EXPECT_EQ(s.Logs(), (std::vector<std::wstring>{
                            L"ServerMgmtPort=8080", L"DbPassword=********", L"Comment=" + wideLong, L"",
                            L"adminpassword=*********", L"DatabaseDropExisting=false", L"UpgradeMode=true",
                            L"PreviousVersion=1.3.2.3"}));
    for (const std::wstring& line : s.Logs()) {
        EXPECT_EQ(line.find(L"Pr1v4te!"), std::wstring::npos);
        EXPECT_EQ(line.find(L"Low3rCase"), std::wstring::npos);
    }
}

TEST(SetDeleteDbFlag, TooFewFieldsLeaveTheFileAlone) {
    ParamsFolder f;
    const std::string old = Utf16Bytes(L"UpgradeMode=true\r\n");
    ASSERT_TRUE(WriteBytes(f.File(), old));
    Session s;
    s.SetData(L"Question|" + f.Folder() + L"|1|Custom");
    EXPECT_EQ(s.Call("kelSetDeleteDbFlagMsi"), 87u);
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"ParseParameters failed in kelSetDeleteDbFlagMsi"});
    EXPECT_EQ(ReadBytes(f.File()), old);
}

TEST(SetDbFlags, AttachesAndAddsAPreviousVersionOnlyWhenThereIsNone) {
    struct Case {
        std::wstring before, after;
    } cases[] = {
        {L"", L"DatabaseDropExisting=false\r\nDatabaseAttachExisting=true\r\nUpgradeMode=true\r\nPreviousVersion=0.0.0.0\r\n"},
        {L"PreviousVersion=1.2.3.4\r\nDatabaseDropExisting=true\r\n",
         L"PreviousVersion=1.2.3.4\r\nDatabaseDropExisting=false\r\nDatabaseAttachExisting=true\r\nUpgradeMode=true\r\n"},
        {L"PreviousVersion=\r\nServerMgmtPort=8080\r\n",
         L"ServerMgmtPort=8080\r\nDatabaseDropExisting=false\r\nDatabaseAttachExisting=true\r\nUpgradeMode=true\r\n"
         L"PreviousVersion=0.0.0.0\r\n"},
    };
    for (const Case& c : cases) {
        ParamsFolder f;
        if (!c.before.empty()) ASSERT_TRUE(WriteBytes(f.File(), Utf16Bytes(c.before)));
        Session s;
        s.SetData(f.Folder());
        EXPECT_EQ(s.Call("kelSetDbFlagsMsi"), 0u);
        EXPECT_EQ(ReadBytes(f.File()), Utf16Bytes(c.after)) << kelh::Utf8(c.before);
        EXPECT_EQ(s.Logs().size(), static_cast<size_t>(std::count(c.after.begin(), c.after.end(), L'\n')));
    }
}

TEST(LogConfigFile, LogsEachLineMaskedAndNothingForAMissingFile) {
    ParamsFolder f;
    Session s;
    s.SetData(f.Folder());
    EXPECT_EQ(s.Call("kelLogConfigFileMsi"), 0u);
    EXPECT_TRUE(s.Messages().empty());

    // A big-endian file is not read at all.
    ASSERT_TRUE(WriteBytes(f.File(), std::string("\xFE\xFF\x00P", 4)));
    s.ClearMessages();
    EXPECT_EQ(s.Call("kelLogConfigFileMsi"), 0u);
    EXPECT_TRUE(s.Messages().empty());

    ASSERT_TRUE(WriteBytes(f.File(), Utf16Bytes(L"A=1\r\n\r\r\n\nSmtpPassword=p|w=x\r\nB=2 Password=\r\nlast")));
    s.ClearMessages();
    EXPECT_EQ(s.Call("kelLogConfigFileMsi"), 0u);
    EXPECT_EQ(s.Logs(), (std::vector<std::wstring>{L"A=1", L"", L"", L"SmtpPassword=*****", L"B=2 Password=",
                                                   L"last"}));
    ASSERT_FALSE(s.Messages().empty());
    EXPECT_EQ(s.Messages()[1].text, L"KEL: ");
}

TEST(LogConfigFile, ALongSecretIsMaskedInEveryPieceOfItsLine) {
    ParamsFolder f;
    std::wstring secret(1500, L's');
    ASSERT_TRUE(WriteBytes(f.File(), Utf16Bytes(L"DbPassword=" + secret + L"\r\nNext=1\r\n")));
    Session s;
    s.SetData(f.Folder());
    s.Call("kelLogConfigFileMsi");
    std::vector<std::wstring> logs = s.Logs();
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0], L"DbPassword=" + std::wstring(1023 - 11, L'*'));
    EXPECT_EQ(logs[1], std::wstring(1500 - (1023 - 11), L'*'));
    EXPECT_EQ(logs[2], L"Next=1");
}

TEST(InstallParamsActions, LeaveNoHandleOpen) {
    ParamsFolder f;
    auto run = [&](Session& s) {
        s.SetData(DeleteFlagData(f, L"", L"Express", L""));
        s.Call("kelSetDeleteDbFlagMsi");
        s.SetData(f.Folder());
        s.Call("kelSetDbFlagsMsi");
        s.Call("kelLogConfigFileMsi");
    };
    EXPECT_EQ(InstallerHandlesLeftBy(run), 0);
    Session s;
    EXPECT_EQ(KernelHandlesLeftBy([&] { run(s); }), 0);
}

}  // namespace
