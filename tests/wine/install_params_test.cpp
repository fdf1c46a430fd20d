// The install-parameters file as the actions leave it (bytes, order of the
// lines) and as they log it, with Wine's real files and Windows Installer.
#include "files/key_value.h"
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
        if (!c.before.empty()) {
            ASSERT_TRUE(WriteBytes(f.File(), Utf16Bytes(c.before)));
        }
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

// A secret that shares no character and no byte with the rest of the file.
const std::wstring kSecret = L"Q!#~^`|&";

// True when a log line shows some character of the secret, as a character
// or as a byte of one (8-bit text read as UTF-16 gives it back re-encoded).
bool ShowsSecret(const std::wstring& line) {
    for (wchar_t c : line) {
        for (wchar_t s : kSecret) {
            if (c == s || (c & 0xFF) == s || (c >> 8) == s) return true;
        }
    }
    return false;
}


TEST(InstallParamsLog, NoCharacterOfASecretReachesTheLogOfAnyAction) {
    struct Encoding {
        const char* name;
        std::function<std::string(const std::wstring&)> bytes;
        std::vector<size_t> fillers;  // characters (or bytes) before the key
    } encodings[] = {
        // The key cut by the 1,023-character piece boundary: "ord=", "word=", "assword=" in the next piece.
        {"UTF-16LE", [](const std::wstring& t) { return Utf16Bytes(t); }, {1014, 1018, 1022}},
        {"UTF-8", [](const std::wstring& t) { return "\xEF\xBB\xBF" + kelh::Utf8(t); }, {1014, 1018, 1022}},
        // The key whole in the first piece, the secret going on in the next one.
        {"a NUL earlier on the line", [](const std::wstring& t) { return Utf16Bytes(std::wstring(L"x\0", 2) + t); },
         {1008, 1011}},
        // Read as UTF-16LE: 2,046 bytes to a piece, the key at either byte of a character.
        {"UTF-8 without a mark", [](const std::wstring& t) { return kelh::Utf8(t); }, {2030, 2033, 2037, 2040}},
    };
    struct Action {
        const char* name;
        std::function<std::wstring(const ParamsFolder&)> data;
        bool writes;
    } actions[] = {
        {"kelLogConfigFileMsi", [](const ParamsFolder& f) { return f.Folder(); }, false},
        {"kelSetDbFlagsMsi", [](const ParamsFolder& f) { return f.Folder(); }, true},
        {"kelSetDeleteDbFlagMsi", [](const ParamsFolder& f) { return DeleteFlagData(f, L"1", L"Custom", L"1.3.8195"); },
         true},
    };
    ParamsFolder f;
    Session s;
    for (const Action& a : actions) {
        s.SetData(a.data(f));
        for (const Encoding& e : encodings) {
            for (size_t filler : e.fillers) {
                const std::wstring text =
                    std::wstring(filler, L'-') + L"Password=" + kSecret + L"\r\nServerMgmtPort=8080\r\n";
                ASSERT_TRUE(WriteBytes(f.File(), e.bytes(text)));
                s.ClearMessages();
                // A writer refuses text it could not write back exactly (13).
                const UINT result = s.Call(a.name);
                EXPECT_TRUE(result == 0u || (result == ERROR_INVALID_DATA && a.writes))
                    << a.name << ", " << e.name << ", " << filler << ": " << result;
                const std::vector<std::wstring> logs = s.Logs();
                EXPECT_GE(logs.size(), 2u) << a.name << ", " << e.name << ", " << filler;
                for (const std::wstring& line : logs)
                    EXPECT_FALSE(ShowsSecret(line)) << a.name << ", " << e.name << ", " << filler;
            }
        }
    }
}

// What holds the file while an action writes it; returns a handle to close afterwards.
using Hold = std::function<HANDLE(const std::wstring&)>;

TEST(InstallParamsWrites, TheDatabaseFlagIsWrittenOrTheFailureLogged) {
    const std::wstring note(1018, L'n');
    const std::wstring drop = L"DatabaseDropExisting=false\r\nDatabaseAttachExisting=true\r\nUpgradeMode=true\r\n";
    struct Case {
        const char* name;
        std::string before;
        Hold hold;
        std::string after;                 // empty: the old bytes
        std::vector<std::wstring> logged;  // texts that some log line holds
        UINT result = 0;                   // a write that did not get in is the result
        bool nulFolder = false;            // the file lies in a folder named "nul"
    } cases[] = {
        {"an entry in the second piece of a long line",
         Utf16Bytes(L"Note=" + note + L"DatabaseDropExisting=true\r\nPreviousVersion=1.2.3.4\r\n"), nullptr,
         Utf16Bytes(L"Note=" + note + L"\r\nPreviousVersion=1.2.3.4\r\n" + drop), {}},
        {"held open by a reader sharing reading and writing",
         Utf16Bytes(L"DatabaseDropExisting=true\r\nPreviousVersion=1.2.3.4\r\n"),
         [](const std::wstring& p) {
             return CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
         },
         Utf16Bytes(L"PreviousVersion=1.2.3.4\r\n" + drop),
         {L"WriteKeyValue DatabaseDropExisting '", L"': CreateFile error 32, written in place"}},
        {"held open without write sharing", Utf16Bytes(L"DatabaseDropExisting=true\r\n"),
         [](const std::wstring& p) {
             return CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
         },
         "", {L"WriteKeyValue DatabaseDropExisting '", L"Zarvo.Kel.Service.EXE.install': CreateFile error 32"}, 32},
        {"UTF-8 with a byte that is no character", "\xEF\xBB\xBFName=Jos\xE9\r\nDatabaseDropExisting=true\r\n",
         nullptr, "", {L"WriteKeyValue DatabaseAttachExisting '", L"': RewriteKeyValue error 13"}, 13},
        {"odd length without a mark", Utf16Bytes(L"DatabaseDropExisting=true\r\n", false) + "x", nullptr, "",
         {L"WriteKeyValue UpgradeMode '", L"': RewriteKeyValue error 13"}, 13},
        // Windows replaces the file whole. Wine's ReplaceFileW makes a file of
        // its own in the folder named without its separator and fails with
        // 267: the file is written in place, with a log line saying so.
        {"a folder named nul", Utf16Bytes(L"DatabaseDropExisting=true\r\nPreviousVersion=1.2.3.4\r\n"), nullptr,
         Utf16Bytes(L"PreviousVersion=1.2.3.4\r\n" + drop), {}, 0, true},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        // Only the "\\?\" form makes a folder "nul" (not the device); a path below it names the folder.
        const std::wstring nul = L"\\\\?\\" + temp.Path() + L"\\nul";
        if (c.nulFolder) {
            ASSERT_TRUE(CreateDirectoryW(nul.c_str(), nullptr));
        }
        const std::wstring folder = temp.Path() + (c.nulFolder ? L"\\nul\\" : L"\\");
        const std::wstring file = folder + kParamsName;
        ASSERT_TRUE(WriteBytes(file, c.before));
        HANDLE held = c.hold ? c.hold(file) : nullptr;
        Session s;
        s.SetData(folder);
        EXPECT_EQ(s.Call("kelSetDbFlagsMsi"), c.result) << c.name;
        if (held && held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_EQ(ReadBytes(file), c.after.empty() ? c.before : c.after) << c.name;
        for (const std::wstring& text : c.logged)
            EXPECT_TRUE(LogsContain(s, text)) << c.name << ": " << kelh::Utf8(text);
        if (c.logged.empty()) {
            EXPECT_TRUE(!LogsContain(s, L"WriteKeyValue") || (c.nulFolder && LogsContain(s, L", written in place")))
                << c.name;
        }
        char16_t drop[10];
        kel::ReadKeyValue(u"DatabaseDropExisting", reinterpret_cast<const char16_t*>(file.c_str()), u"<none>",
                          drop, 10);
        EXPECT_EQ(std::u16string(drop), c.after.empty() ? u"true" : u"false") << c.name;
        if (c.nulFolder) {
            DeleteFileW((nul + L"\\" + kParamsName).c_str());
            EXPECT_TRUE(RemoveDirectoryW(nul.c_str()));
        }
    }
}

TEST(SetDeleteDbFlag, AWriteThatDidNotGetInIsTheResult) {
    ParamsFolder f;
    const std::string before = Utf16Bytes(L"DatabaseDropExisting=false\r\n");
    ASSERT_TRUE(WriteBytes(f.File(), before));
    HANDLE held = CreateFileW(f.File().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Session s;
    s.SetData(DeleteFlagData(f, L"", L"Custom", L""));
    EXPECT_EQ(s.Call("kelSetDeleteDbFlagMsi"), static_cast<UINT>(ERROR_SHARING_VIOLATION));
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(f.File()), before);
    EXPECT_TRUE(LogsContain(s, L"WriteKeyValue DatabaseDropExisting '"));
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
