// Setup.ini and mirror.ini as the actions write them with Wine's real
// profile functions: the bytes of the files, the order of their lines.
#include <functional>

#include "support/file_tree.h"
#include "support/wine_test.h"

using namespace kelt;

namespace {

std::wstring SetupIniData(const std::wstring& folder, const std::vector<std::wstring>& values) {
    std::wstring data = folder;
    for (const std::wstring& v : values) data += L"|" + v;
    return data;
}

TEST(CreateSetupIni, WritesAUnicodeFileOfTheEightKeysInOrder) {
    TempFolder t;
    // An older file with a progress section: nothing of it may stay.
    ASSERT_TRUE(WriteBytes(t / L"Setup.ini",
                           Utf16Bytes(L"[MirrorState]\r\nState=3\r\nDownloadingFile=x.cab\r\n[Web]\r\nURL=old\r\n")));
    Session s;
    s.SetData(SetupIniData(t.Path() + L"\\", {L"http://console:8080", L"https://console:8443", L"C:\\Mirror",
                                               L"", L"C:\\Distrib", L"C:\\Packages", L"C:\\Install", L"Custom"}));
    EXPECT_EQ(s.Call("kelCreateSetupIni"), 0u);
    EXPECT_TRUE(s.Messages().empty());
    EXPECT_EQ(ReadBytes(t / L"Setup.ini"),
              Utf16Bytes(L"[Web]\r\nURL=http://console:8080\r\nSecureURL=https://console:8443\r\n"
                         L"[Mirror]\r\nMirror=C:\\Mirror\r\nLogs=\r\nDistrib=C:\\Distrib\r\n"
                         L"Packages=C:\\Packages\r\nInstall=C:\\Install\r\n[SQL]\r\nMode=Custom\r\n"));
}

TEST(CreateSetupIni, TooFewFieldsLeaveTheFileAlone) {
    TempFolder t;
    const std::string old = Utf16Bytes(L"[Web]\r\nURL=kept\r\n");
    ASSERT_TRUE(WriteBytes(t / L"Setup.ini", old));
    Session s;
    s.SetData(SetupIniData(t.Path() + L"\\", {L"1", L"2", L"3", L"4", L"5", L"6", L"7"}));
    EXPECT_EQ(s.Call("kelCreateSetupIni"), 87u);
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"ParseParameters failed in kelCreateSetupIni"});
    EXPECT_EQ(ReadBytes(t / L"Setup.ini"), old);
}

TEST(CreateSetupIni, ALineBreakInAValueIsRefusedAndTheFileStaysAsItWas) {
    // Written as they are, these would add a key to [Web], a section, or a key to [SQL].
    const struct {
        size_t field;  // 1-based field of the deferred data: 1 URL ... 8 Mode
        std::wstring value, key;
    } cases[] = {
        {1, L"v\r\nInjected=1", L"[Web] URL"},
        {1, L"v\n[Injected]\nk=1", L"[Web] URL"},
        {2, L"v\rInjected=1", L"[Web] SecureURL"},
        {5, L"C:\\Distrib\n[Web]\nURL=x", L"[Mirror] Distrib"},
        {8, L"Custom\nInjected=1", L"[SQL] Mode"},
    };
    for (const auto& c : cases) {
        TempFolder t;
        const std::string old = Utf16Bytes(L"[Web]\r\nURL=kept\r\n[MirrorState]\r\nState=3\r\n");
        ASSERT_TRUE(WriteBytes(t / L"Setup.ini", old));
        std::vector<std::wstring> values = {L"u", L"su", L"m", L"l", L"d", L"p", L"i", L"Custom"};
        values[c.field - 1] = c.value;
        Session s;
        s.SetData(SetupIniData(t.Path() + L"\\", values));
        EXPECT_EQ(s.Call("kelCreateSetupIni"), 87u) << kelh::Utf8(c.value);
        EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"WritePrivateProfileString " + c.key + L" '" + t.Path() +
                                                      L"\\Setup.ini' refused: line break in the value"});
        EXPECT_EQ(ReadBytes(t / L"Setup.ini"), old) << kelh::Utf8(c.value);
    }
}

const wchar_t* const kSetupProperties[] = {L"CONSOLE_URL", L"CONSOLE_SECURE_URL", L"MIRROR_MIRROR_DIR",
                                           L"MIRROR_LOGS_DIR", L"MIRROR_DISTRIB_DIR", L"MIRROR_PACKAGES_DIR",
                                           L"MIRROR_INSTALL_DIR", L"DB_MODE"};

TEST(ReadSetupIni, ReadsBackWhatCreateSetupIniWrote) {
    TempFolder t;
    const std::vector<std::wstring> values = {L"http://console:8080", L"https://console:8443", L"C:\\Mirror",
                                              L"", L"C:\\Distrib \\", L"\\\\srv\\packages", L"C:\\Install",
                                              L"Express"};
    {
        Session s;
        s.SetData(SetupIniData(t.Path() + L"\\", values));
        ASSERT_EQ(s.Call("kelCreateSetupIni"), 0u);
    }
    // The service program keeps the console's ports in its own file, here in UTF-8.
    ASSERT_TRUE(WriteBytes(t / L"Zarvo.Kel.Service.EXE.install",
                           "\xEF\xBB\xBFServerMgmtSecurePort=8443\r\nServerMgmtPort=8080"));
    Session s;
    s.Set(L"Pellary_DIR", t.Path() + L"\\");
    for (const wchar_t* p : kSetupProperties) s.Set(p, L"stale");
    EXPECT_EQ(s.Call("kelReadSetupIni"), 0u);
    for (size_t k = 0; k < values.size(); ++k) EXPECT_EQ(s.Get(kSetupProperties[k]), values[k]) << k;
    EXPECT_EQ(s.Get(L"KEL_CONSOLE_PORT"), L"8080");
    EXPECT_EQ(s.Get(L"KEL_SECURE_CONSOLE_PORT"), L"8443");
    EXPECT_TRUE(s.Messages().empty());
}

TEST(ReadSetupIni, AnInstalledProductKeepsItsMirrorFolders) {
    TempFolder t;
    {
        Session s;
        s.SetData(SetupIniData(t.Path() + L"\\", {L"u", L"su", L"m", L"l", L"d", L"p", L"i", L"Custom"}));
        ASSERT_EQ(s.Call("kelCreateSetupIni"), 0u);
    }
    Session s;
    s.Set(L"Pellary_DIR", t.Path() + L"\\");
    s.Set(L"Installed", L"00:00:00");
    for (const wchar_t* p : kSetupProperties) s.Set(p, L"before");
    s.Set(L"KEL_CONSOLE_PORT", L"before");
    s.Call("kelReadSetupIni");
    EXPECT_EQ(s.Get(L"CONSOLE_URL"), L"u");
    EXPECT_EQ(s.Get(L"CONSOLE_SECURE_URL"), L"su");
    for (size_t k = 2; k < 7; ++k) EXPECT_EQ(s.Get(kSetupProperties[k]), L"before");
    EXPECT_EQ(s.Get(L"DB_MODE"), L"Custom");
    // No install-parameters file: the ports are cleared.
    EXPECT_EQ(s.Get(L"KEL_CONSOLE_PORT"), L"");
    EXPECT_EQ(s.PropertiesSet().size(), 5u);
}

TEST(ReadSetupIni, MissingFilesClearAndLongValuesAreCut) {
    TempFolder t;
    Session s;
    s.Set(L"Pellary_DIR", t.Path() + L"\\");
    for (const wchar_t* p : kSetupProperties) s.Set(p, L"stale");
    s.Set(L"KEL_SECURE_CONSOLE_PORT", L"stale");
    s.Call("kelReadSetupIni");
    for (const wchar_t* p : kSetupProperties) EXPECT_EQ(s.Get(p), L"") << kelh::Utf8(p);
    EXPECT_EQ(s.Get(L"KEL_SECURE_CONSOLE_PORT"), L"");
    EXPECT_EQ(s.PropertiesSet().size(), 10u);

    const std::wstring long_(300, L'w');
    ASSERT_TRUE(WriteBytes(t / L"Setup.ini", Utf16Bytes(L"[Web]\r\nURL=" + long_ + L"\r\n")));
    ASSERT_TRUE(WriteBytes(t / L"Zarvo.Kel.Service.EXE.install", Utf16Bytes(L"ServerMgmtPort=" + long_ + L"\r\n")));
    s.Call("kelReadSetupIni");
    EXPECT_EQ(s.Get(L"CONSOLE_URL"), long_.substr(0, 259));
    EXPECT_EQ(s.Get(L"KEL_CONSOLE_PORT"), long_.substr(0, 99));
}

TEST(ReadSetupIni, ReadsAFileThatAnotherProgramWrote) {
    TempFolder t;
    // UTF-8 with its mark, keys in other letter case twice, no final line end.
    ASSERT_TRUE(WriteBytes(t / L"Setup.ini", "\xEF\xBB\xBF[web]\r\nurl=http://caf\xC3\xA9:8080\r\nURL=second\r\n"
                                             "[SQL]\r\nmode=Custom"));
    Session s;
    s.Set(L"Pellary_DIR", t.Path() + L"\\");
    s.Call("kelReadSetupIni");
    EXPECT_EQ(s.Get(L"CONSOLE_URL"), L"http://caf\u00e9:8080");
    EXPECT_EQ(s.Get(L"DB_MODE"), L"Custom");
    EXPECT_EQ(s.Get(L"MIRROR_MIRROR_DIR"), L"");
}

std::wstring MirrorData(const std::wstring& templ, const std::wstring& folder, const std::wstring& type,
                        const std::wstring& auth, const std::wstring& root = L"C:\\Mirror\\") {
    return templ + L"|" + folder + L"|" + type + L"|proxy.example|3128|" + auth + L"|bob|b?cwBlAGMAcgBlAHQA|" + root +
           L"|C:\\Mirror\\Logs/|C:\\Distrib";
}

const wchar_t kTemplate[] =
    L"[mirror]\r\nhttp_proxy_type=2\r\nhttp_proxy_address=old.example\r\nhttp_proxy_port=8080\r\n"
    L"http_proxy_username=old\r\nhttp_proxy_password=oldpw\r\nhttp_proxy_ntlm=1\r\nupdate_url=https://u.example\r\n"
    L"[schedule]\r\nhour=3\r\n";

TEST(CreateMirrorIni, CopiesTheTemplateAndWritesTheChosenKeys) {
    struct Case {
        std::wstring type, auth, root;
        std::wstring expected;
    } cases[] = {
        {L"ProxyCern", L"NTLM", L"C:\\Mirror\\",
         L"[mirror]\r\nhttp_proxy_type=2\r\nhttp_proxy_address=proxy.example\r\nhttp_proxy_port=3128\r\n"
         L"http_proxy_username=bob\r\nhttp_proxy_password=b?cwBlAGMAcgBlAHQA\r\nhttp_proxy_ntlm=1\r\n"
         L"update_url=https://u.example\r\nmirror_root=C:\\Mirror\r\nmirror_logs=C:\\Mirror\\Logs\r\n"
         L"distrib_root=C:\\Distrib\r\n[schedule]\r\nhour=3\r\n"},
        {L"proxycern", L"Basic", L"C:\\Mirror\\\\",
         L"[mirror]\r\nhttp_proxy_type=2\r\nhttp_proxy_address=proxy.example\r\nhttp_proxy_port=3128\r\n"
         L"http_proxy_username=bob\r\nhttp_proxy_password=b?cwBlAGMAcgBlAHQA\r\nhttp_proxy_ntlm=0\r\n"
         L"update_url=https://u.example\r\nmirror_root=C:\\Mirror\\\r\nmirror_logs=C:\\Mirror\\Logs\r\n"
         L"distrib_root=C:\\Distrib\r\n[schedule]\r\nhour=3\r\n"},
        {L"PROXYCERN", L"no", L"\\",
         L"[mirror]\r\nhttp_proxy_type=2\r\nhttp_proxy_address=proxy.example\r\nhttp_proxy_port=3128\r\n"
         L"http_proxy_username=old\r\nhttp_proxy_password=oldpw\r\nhttp_proxy_ntlm=1\r\n"
         L"update_url=https://u.example\r\nmirror_root=\r\nmirror_logs=C:\\Mirror\\Logs\r\n"
         L"distrib_root=C:\\Distrib\r\n[schedule]\r\nhour=3\r\n"},
        {L"Direct", L"NTLM", L"",
         L"[mirror]\r\nhttp_proxy_type=0\r\nhttp_proxy_address=old.example\r\nhttp_proxy_port=8080\r\n"
         L"http_proxy_username=old\r\nhttp_proxy_password=oldpw\r\nhttp_proxy_ntlm=1\r\n"
         L"update_url=https://u.example\r\nmirror_root=\r\nmirror_logs=C:\\Mirror\\Logs\r\n"
         L"distrib_root=C:\\Distrib\r\n[schedule]\r\nhour=3\r\n"},
    };
    for (const Case& c : cases) {
        TempFolder t;
        ASSERT_TRUE(WriteBytes(t / L"template.ini", Utf16Bytes(kTemplate)));
        CreateDirectoryW((t / L"conf").c_str(), nullptr);
        // An older mirror.ini is replaced by the template.
        ASSERT_TRUE(WriteBytes(t / L"conf\\mirror.ini", Utf16Bytes(L"[mirror]\r\nstale=1\r\n")));
        Session s;
        s.SetData(MirrorData(t / L"template.ini", t / L"conf", c.type, c.auth, c.root));
        EXPECT_EQ(s.Call("kelCreateMirrorIniMsi"), 0u);
        EXPECT_TRUE(s.Messages().empty());
        EXPECT_EQ(ReadBytes(t / L"conf\\mirror.ini"), Utf16Bytes(c.expected)) << kelh::Utf8(c.type + L" " + c.auth);
        EXPECT_EQ(ReadBytes(t / L"template.ini"), Utf16Bytes(kTemplate));
    }
}

TEST(CreateMirrorIni, WithoutATemplateTheWritesMakeThePlainFile) {
    TempFolder t;
    Session s;
    s.SetData(MirrorData(t / L"missing.ini", t.Path(), L"none", L"No"));
    EXPECT_EQ(s.Call("kelCreateMirrorIniMsi"), 0u);
    // Wine, like Windows, creates a missing profile file as ANSI text.
    EXPECT_EQ(ReadBytes(t / L"mirror.ini"),
              "[mirror]\r\nhttp_proxy_type=0\r\nmirror_root=C:\\Mirror\r\nmirror_logs=C:\\Mirror\\Logs\r\n"
              "distrib_root=C:\\Distrib\r\n");
}

TEST(CreateMirrorIni, ALineBreakInAValueIsRefusedAndTheFileStaysAsItWas) {
    // The eleven fields with one value changed; with authentication "No" the
    // address would otherwise write a proxy login the action never writes.
    const struct {
        size_t field;  // 0-based
        std::wstring value, key;
    } cases[] = {
        {3, L"proxy.example\nhttp_proxy_username=x", L"http_proxy_address"},
        {4, L"3128\r\nhttp_proxy_type=0", L"http_proxy_port"},
        {6, L"bob\r[other]", L"http_proxy_username"},
        {7, L"pw\nhttp_proxy_ntlm=1", L"http_proxy_password"},
        {8, L"C:\\Mirror\n[mirror]", L"mirror_root"},
        {10, L"C:\\Distrib\r\nmirror_root=C:\\", L"distrib_root"},
    };
    for (const auto& c : cases) {
        TempFolder t;
        ASSERT_TRUE(WriteBytes(t / L"template.ini", Utf16Bytes(kTemplate)));
        const std::string old = Utf16Bytes(L"[mirror]\r\nhttp_proxy_type=0\r\n");
        ASSERT_TRUE(WriteBytes(t / L"mirror.ini", old));
        std::vector<std::wstring> fields = {t / L"template.ini", t.Path(), L"ProxyCern", L"proxy.example", L"3128",
                                            L"Basic", L"bob", L"pw", L"C:\\Mirror", L"C:\\Logs", L"C:\\Distrib"};
        if (c.key == L"http_proxy_address") fields[5] = L"No";
        fields[c.field] = c.value;
        std::wstring data = fields[0];
        for (size_t k = 1; k < fields.size(); ++k) data += L"|" + fields[k];
        Session s;
        s.SetData(data);
        EXPECT_EQ(s.Call("kelCreateMirrorIniMsi"), 87u) << c.field;
        EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"WritePrivateProfileString [mirror] " + c.key + L" '" +
                                                      t.Path() + L"\\mirror.ini' refused: line break in the value"});
        EXPECT_EQ(ReadBytes(t / L"mirror.ini"), old) << c.field;
    }
}

TEST(CreateMirrorIni, TooFewFieldsWriteNothing) {
    TempFolder t;
    Session s;
    s.SetData(t / L"template.ini|" + t.Path() + L"|ProxyCern|p|1|No|u|pw|a|b");
    EXPECT_EQ(s.Call("kelCreateMirrorIniMsi"), 87u);
    EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"ParseParameters failed in kelCreateMirrorIniMsi"});
    EXPECT_FALSE(FileExists(t / L"mirror.ini"));
}

// The files as the profile functions leave them, whatever the template or
// the old file holds: the expected bytes are what the actions wrote when
// they set each key with WritePrivateProfileStringW under Wine 8.
TEST(CreateSetupIni, WritesTheFileAsTheProfileFunctionsWould) {
    struct Case {
        const char* name;
        std::string old;  // the file before
        std::vector<std::wstring> values;
        std::string expected;
    } cases[] = {
        {"blanks around values, a last value's trailing blank",
         Utf16Bytes(L"[MirrorState]\nState=3\n"),
         {L"  http://console:8080 ", L"\thttps://console:8443", L"C:\\Mirror  ", L" ", L"C:\\Distrib", L"P", L"I",
          L"Custom "},
         Utf16Bytes(L"[Web]\r\nURL=http://console:8080\r\nSecureURL=https://console:8443\r\n[Mirror]\r\n"
                    L"Mirror=C:\\Mirror\r\nLogs=\r\nDistrib=C:\\Distrib\r\nPackages=P\r\nInstall=I\r\n[SQL]\r\n"
                    L"Mode=Custom \r\n")},
        {"= [ ; and letters beyond ASCII in values", std::string(),
         {L"http://a/?x=1&y=[2]", L";not a comment", L"C:\\Spiegel\u00E9", L"\u4E2D\u6587", L"\U0001F600", L"=",
          L"[SQL]", L"Mode=x"},
         Utf16Bytes(L"[Web]\r\nURL=http://a/?x=1&y=[2]\r\nSecureURL=;not a comment\r\n[Mirror]\r\n"
                    L"Mirror=C:\\Spiegel\u00E9\r\nLogs=\u4E2D\u6587\r\nDistrib=\U0001F600\r\nPackages==\r\n"
                    L"Install=[SQL]\r\n[SQL]\r\nMode=Mode=x\r\n")},
    };
    for (const Case& c : cases) {
        TempFolder t;
        if (!c.old.empty()) {
            ASSERT_TRUE(WriteBytes(t / L"Setup.ini", c.old));
        }
        Session s;
        s.SetData(SetupIniData(t.Path() + L"\\", c.values));
        EXPECT_EQ(s.Call("kelCreateSetupIni"), 0u) << c.name;
        EXPECT_TRUE(s.Logs().empty()) << c.name;
        EXPECT_EQ(ReadBytes(t / L"Setup.ini"), c.expected) << c.name;
    }
}

TEST(CreateMirrorIni, WritesTheFileAsTheProfileFunctionsWould) {
    struct Case {
        const char* name;
        std::string templ;  // empty: none
        std::string old;    // mirror.ini before (empty: none)
        std::string expected;
    } cases[] = {
        {"a UTF-16 template: blanks, comments, cases, a last line without its end",
         Utf16Bytes(L"; the mirror's settings\r\n\r\n[MIRROR]\r\n  HTTP_Proxy_Type = 2 \r\nhttp_proxy_address=old\r\n"
                    L"\r\n; folders\r\nMirror_Root\r\n[schedule]\r\nhour = 3\r\n[mirror]\r\nmirror_logs=second"),
         Utf16Bytes(L"[mirror]\r\nstale=1\r\n"),
         Utf16Bytes(L"; the mirror's settings\r\n[MIRROR]\r\nHTTP_Proxy_Type=2\r\nhttp_proxy_address=proxy.example\r\n"
                    L"; folders\r\nMirror_Root=C:\\Mirror\r\nhttp_proxy_port=3128\r\nhttp_proxy_username=bob\r\n"
                    L"http_proxy_password=pw\u00E9\u4E2D\r\nhttp_proxy_ntlm=0\r\nmirror_logs=C:\\Mirror\\Logs\r\n"
                    L"distrib_root=C:\\Distrib\r\n[schedule]\r\nhour=3\r\n[mirror]\r\nmirror_logs=second\r\n")},
        {"an ANSI template, letters of its code page and beyond", "[mirror]\r\nname=caf\xE9\r\nmirror_logs=x\r\n",
         std::string(),
         "[mirror]\r\nname=caf\xE9\r\nmirror_logs=C:\\Mirror\\Logs\r\nhttp_proxy_type=2\r\n"
         "http_proxy_address=proxy.example\r\nhttp_proxy_port=3128\r\nhttp_proxy_username=bob\r\n"
         "http_proxy_password=pw\xE9?\r\nhttp_proxy_ntlm=0\r\nmirror_root=C:\\Mirror\r\ndistrib_root=C:\\Distrib\r\n"},
        {"a UTF-8 template with its mark, LF line ends", "\xEF\xBB\xBF[other]\nk=\xC3\xA9\n", std::string(),
         "\xEF\xBB\xBF[other]\r\nk=\xC3\xA9\r\n[mirror]\r\nhttp_proxy_type=2\r\nhttp_proxy_address=proxy.example\r\n"
         "http_proxy_port=3128\r\nhttp_proxy_username=bob\r\nhttp_proxy_password=pw\xC3\xA9\xE4\xB8\xAD\r\n"
         "http_proxy_ntlm=0\r\nmirror_root=C:\\Mirror\r\nmirror_logs=C:\\Mirror\\Logs\r\ndistrib_root=C:\\Distrib\r\n"},
        {"no template: the old file's keys kept and set", std::string(),
         Utf16Bytes(L"[mirror]\nupdate_url=https://u.example\nhttp_proxy_type=2\n[x]\ny=1\n"),
         Utf16Bytes(L"[mirror]\r\nupdate_url=https://u.example\r\nhttp_proxy_type=2\r\n"
                    L"http_proxy_address=proxy.example\r\nhttp_proxy_port=3128\r\nhttp_proxy_username=bob\r\n"
                    L"http_proxy_password=pw\u00E9\u4E2D\r\n"
                    L"http_proxy_ntlm=0\r\nmirror_root=C:\\Mirror\r\nmirror_logs=C:\\Mirror\\Logs\r\n"
                    L"distrib_root=C:\\Distrib\r\n[x]\r\ny=1\r\n")},
    };
    for (const Case& c : cases) {
        TempFolder t;
        if (!c.templ.empty()) {
            ASSERT_TRUE(WriteBytes(t / L"template.ini", c.templ));
        }
        if (!c.old.empty()) {
            ASSERT_TRUE(WriteBytes(t / L"mirror.ini", c.old));
        }
        Session s;
        s.SetData(t / L"template.ini|" + t.Path() + L"|ProxyCern|proxy.example|3128|Basic|  bob|pw\u00E9\u4E2D|" +
                  L"C:\\Mirror\\|C:\\Mirror\\Logs/|C:\\Distrib");
        EXPECT_EQ(s.Call("kelCreateMirrorIniMsi"), 0u) << c.name;
        EXPECT_TRUE(s.Logs().empty()) << c.name;
        EXPECT_EQ(ReadBytes(t / L"mirror.ini"), c.expected) << c.name;
    }
}

// Another program holds the file open without sharing deletion, so no new
// file can take its place. Where it shares writing, the file is written
// over in place through its own handle and one log line says so; where it
// does not, the action fails with the error and one log line, and the file
// keeps what it held. A file not written is never reported as written.
TEST(ConfigFileActions, AFileHeldOpenIsWrittenInPlaceOrTheActionFails) {
    const std::string setupIni =
        Utf16Bytes(L"[Web]\r\nURL=a\r\nSecureURL=b\r\n[Mirror]\r\nMirror=c\r\nLogs=d\r\nDistrib=e\r\nPackages=f\r\n"
                   L"Install=g\r\n[SQL]\r\nMode=h\r\n");
    const std::string mirrorIni =
        Utf16Bytes(L"[mirror]\r\nhttp_proxy_type=0\r\nhttp_proxy_address=old.example\r\nhttp_proxy_port=8080\r\n"
                   L"http_proxy_username=old\r\nhttp_proxy_password=oldpw\r\nhttp_proxy_ntlm=1\r\n"
                   L"update_url=https://u.example\r\nmirror_root=C:\\Mirror\r\nmirror_logs=C:\\Mirror\\Logs\r\n"
                   L"distrib_root=C:\\Distrib\r\n[schedule]\r\nhour=3\r\n");
    const struct {
        const char* name;
        bool setup;  // Setup.ini, else mirror.ini
        DWORD share;
        UINT result;
        const wchar_t* line;  // behind the action's call and the file
    } cases[] = {
        {"Setup.ini, the holder shares writing", true, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
         L" error 5, written in place"},
        {"Setup.ini, the holder shares reading only", true, FILE_SHARE_READ, 32, L" error 32"},
        {"mirror.ini, the holder shares writing", false, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
         L" error 5, written in place"},
        {"mirror.ini, the holder shares reading only", false, FILE_SHARE_READ, 32, L" error 32"},
    };
    for (const auto& c : cases) {
        TempFolder t;
        ASSERT_TRUE(WriteBytes(t / L"template.ini", Utf16Bytes(kTemplate)));
        const std::wstring file = t / (c.setup ? L"Setup.ini" : L"mirror.ini");
        const std::string old = Utf16Bytes(L"[old]\r\nkept=1\r\n");
        ASSERT_TRUE(WriteBytes(file, old));
        HANDLE holder = CreateFileW(file.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        Session s;
        std::wstring line;
        if (c.setup) {
            s.SetData(SetupIniData(t.Path() + L"\\", {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h"}));
            EXPECT_EQ(s.Call("kelCreateSetupIni"), c.result) << c.name;
            line = L"CreateFile '" + file + L"'" + c.line;
        } else {
            s.SetData(MirrorData(t / L"template.ini", t.Path(), L"Direct", L"No"));
            EXPECT_EQ(s.Call("kelCreateMirrorIniMsi"), c.result) << c.name;
            line = L"CopyFile '" + (t / L"template.ini") + L"' '" + file + L"'" + c.line;
        }
        CloseHandle(holder);
        EXPECT_EQ(s.Logs(), std::vector<std::wstring>{line}) << c.name;
        EXPECT_EQ(ReadBytes(file), c.result != 0 ? old : c.setup ? setupIni : mirrorIni) << c.name;
    }
}

// A file's path built into 260 characters from a folder that leaves no room
// for the name: cut, it names another file. Each action logs the call it
// would have made with 206 and changes nothing there; the file (or folder)
// that the cut text names stays as it was.
TEST(CutPaths, AFilePathPastItsBufferIsNeverWrittenDeletedOrGranted) {
    TempFolder t;
    // 254 characters: "<folder>\" and the first characters of the file's name make 259.
    const std::wstring folder = MakeLongFolder(t / L"long", 254);
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(WriteBytes(t / L"template.ini", Utf16Bytes(kTemplate)));
    const std::wstring tester = t / L"missing-tester.exe";
    struct Case {
        const char* name;
        const char* action;
        std::wstring cut;  // what the cut text names: a file (or, ending in "\", a folder)
        std::function<void(Session&)> prepare;
        UINT result;
        std::wstring line;
    };
    const std::wstring f = folder + L"\\";
    const std::wstring cutTesterFolder = f + L"abcd";
    const std::vector<Case> cases = {
        {"Setup.ini", "kelCreateSetupIni", f + L"Setu",
         [&](Session& s) { s.SetData(SetupIniData(f, {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h"})); }, 206,
         L"CreateFile '" + f + L"Setu' error 206"},
        {"mirror.ini", "kelCreateMirrorIniMsi", f + L"mirr",
         [&](Session& s) { s.SetData(MirrorData(t / L"template.ini", folder, L"ProxyCern", L"NTLM")); }, 206,
         L"CopyFile '" + (t / L"template.ini") + L"' '" + f + L"mirr' error 206"},
        {"the service result file", "kelProcessResultFileMsi", f + L"Zarv", [&](Session& s) { s.SetData(f + L"|[1]"); },
         0, L"DeleteFile '" + f + L"Zarv' error 206"},
        {"the internet test's file", "kelTestConnectionMsi", f + L"test",
         [&](Session& s) {
             s.Set(L"AI_ULVDLDS.DLL", t / L"ulvDldS.dll");
             s.Set(L"KelInst_DIR", f);
         },
         0, L"DownloadFile " + f + L"test error 206"},
        {"the test mail's result file", "kelSendTestMailMsi", cutTesterFolder + L"\\",
         [&](Session& s) {
             s.Set(L"AI_ZARVO.KEL.EMAILTEST.EXE", tester);
             s.Set(L"KelInst_DIR", cutTesterFolder + L"efgh\\");
         },
         0, L"GetTempFileName " + cutTesterFolder + L" error 206"},
        {"the database test's result file and grant", "kelTestDbConnectionMsi", cutTesterFolder + L"\\",
         [&](Session& s) {
             s.Set(L"INSTALL_UTIL", tester);
             s.Set(L"AI_ZARVO.KEL.CONNTEST.EXE", tester);
             s.Set(L"KEL_USER", L"NT AUTHORITY\\LOCAL SERVICE");
             s.Set(L"KelInst_DIR", cutTesterFolder + L"efgh\\");
         },
         0, L"GetTempFileName " + cutTesterFolder + L" error 206"},
    };
    for (const Case& c : cases) {
        const bool isFolder = c.cut.back() == L'\\';
        if (isFolder) {
            ASSERT_TRUE(CreateDirectoryW(c.cut.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
            if (OnWine()) {
                ASSERT_TRUE(SetUnixMode(c.cut, "700"));
            }
        } else {
            ASSERT_TRUE(WriteBytes(c.cut, "kept"));
        }
        Session s;
        c.prepare(s);
        EXPECT_EQ(s.Call(c.action), c.result) << c.name;
        EXPECT_EQ(s.Logs(), std::vector<std::wstring>{c.line}) << c.name;
        if (isFolder) {
            EXPECT_EQ(ListTree(c.cut), std::vector<std::wstring>{}) << c.name;
            if (OnWine()) {
                EXPECT_EQ(UnixMode(c.cut), "700") << c.name;
            }
        } else {
            EXPECT_EQ(ReadBytes(c.cut), "kept") << c.name;
        }
    }
}

TEST(ConfigFileActions, LeaveNoHandleOpen) {
    TempFolder t;
    ASSERT_TRUE(WriteBytes(t / L"template.ini", Utf16Bytes(kTemplate)));
    auto run = [&](Session& s) {
        s.SetData(SetupIniData(t.Path() + L"\\", {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h"}));
        s.Call("kelCreateSetupIni");
        s.SetData(MirrorData(t / L"template.ini", t.Path(), L"ProxyCern", L"NTLM"));
        s.Call("kelCreateMirrorIniMsi");
        s.Set(L"Pellary_DIR", t.Path() + L"\\");
        s.Call("kelReadSetupIni");
    };
    EXPECT_EQ(InstallerHandlesLeftBy(run), 0);
    Session s;
    EXPECT_EQ(KernelHandlesLeftBy([&] { run(s); }), 0);
}

}  // namespace
