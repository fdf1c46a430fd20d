// Every action that takes a secret, run with canary secrets in hostile
// forms: no message it sends (log lines, errors, notices, in text or field)
// shows a canary plainly, escaped as a command-line argument, in the
// encoded-password form or as 8-bit bytes read as UTF-16 — nor any piece of
// eight characters of one.
#include <functional>

#include "service_helpers.h"
#include "support/tester_bed.h"

using namespace kelt;

namespace {

// Characters no other text of these runs is made of in such a mix.
std::wstring Scrambled(size_t length, unsigned seed) {
    static const wchar_t kAlphabet[] = L"QZXJKVWqzxjkvw0123456789!#$%&()*+,-.:;<=>?@[]^_{}~";
    const size_t n = sizeof kAlphabet / sizeof kAlphabet[0] - 1;
    std::wstring out;
    unsigned state = seed;
    for (size_t k = 0; k < length; ++k) {
        state = state * 1103515245u + 12345u;
        out += kAlphabet[(state >> 16) % n];
    }
    return out;
}

struct Canary {
    const char* name;
    std::wstring text;
    bool fitsAField;  // holds no "|", so it stays one field of deferred data
    bool oneLine;     // holds no line end, so it stays one line of a file
};

std::vector<Canary> Canaries() {
    return {
        {"quotes and backslashes", L"Qz\"7\\x'Kv\\\"w\\\\", true, true},
        {"a bar", L"Jq|Wx7|Zk9v", false, true},
        {"259 characters", Scrambled(259, 1), true, true},
        {"260 characters", Scrambled(260, 2), true, true},
        {"1,100 characters", Scrambled(1100, 3), true, true},
        {"the encoded form", L"b?UQBfAHoAOQBXAHgANwBLAA==", true, true},
        {"CR LF", L"Kx7Q\r\nZv9W#j", true, false},
    };
}

// The value as a quoted command-line argument carries it.
std::wstring Escaped(const std::wstring& value) {
    std::wstring out;
    size_t slashes = 0;
    for (wchar_t c : value) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        if (c == L'"') {
            out.append(slashes * 2 + 1, L'\\');
        } else {
            out.append(slashes, L'\\');
        }
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out;
}

std::wstring Base64OfUtf16(const std::wstring& value) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    for (wchar_t c : value) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    std::wstring out;
    for (size_t k = 0; k < bytes.size(); k += 3) {
        unsigned v = static_cast<unsigned char>(bytes[k]) << 16;
        if (k + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[k + 1]) << 8;
        if (k + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[k + 2]);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += k + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += k + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

// Two 8-bit characters as the one UTF-16 unit they make when read as UTF-16LE.
std::wstring PairedBytes(const std::wstring& value, size_t from) {
    std::wstring out;
    for (size_t k = from; k + 1 < value.size(); k += 2) {
        out += static_cast<wchar_t>((value[k] & 0xFF) | ((value[k + 1] & 0xFF) << 8));
    }
    return out;
}

// The pieces of eight characters a message must not hold.
std::vector<std::wstring> Pieces(const std::wstring& secret) {
    const std::wstring forms[] = {secret, Escaped(secret), Base64OfUtf16(secret), PairedBytes(secret, 0),
                                  PairedBytes(secret, 1)};
    constexpr size_t kPiece = 8;
    std::vector<std::wstring> pieces;
    for (const std::wstring& form : forms) {
        if (form.size() < kPiece) {
            if (!form.empty()) pieces.push_back(form);
            continue;
        }
        for (size_t k = 0; k + kPiece <= form.size(); ++k) pieces.push_back(form.substr(k, kPiece));
    }
    return pieces;
}

// Fails for every message of the session, and every property its last
// action set, that shows a piece of the secret.
void ExpectNoPieceShown(const Session& s, const std::wstring& secret, const std::string& what,
                        bool checkProperties = true) {
    const std::vector<std::wstring> pieces = Pieces(secret);
    auto shows = [&](const std::wstring& text, const char* where) {
        for (const std::wstring& piece : pieces) {
            if (text.find(piece) != std::wstring::npos) {
                ADD_FAILURE() << what << ": " << where << " \"" << kelh::Utf8(text.substr(0, 300)) << "\" shows \""
                              << kelh::Utf8(piece) << "\"";
                return true;
            }
        }
        return false;
    };
    for (const Message& m : s.Messages()) {
        std::vector<std::wstring> texts = m.fields;
        texts.push_back(m.text);
        for (const std::wstring& text : texts)
            if (shows(text, "the message")) return;
    }
    if (!checkProperties) return;
    for (const auto& p : s.PropertiesSet())
        if (shows(p.second, "the property")) return;
}

std::string Label(const char* action, const Canary& c, const char* how = "") {
    return std::string(action) + ", " + c.name + (how[0] ? ", " : "") + how;
}

TEST(SecretCanaries, ThePasswordChecksShowNothing) {
    for (const Canary& c : Canaries()) {
        for (const char* action : {"kelCheckPasswordMsi", "kelHashPasswordMsi"}) {
            Session s;
            s.Set(L"CONSOLE_PASSWORD", c.text);
            EXPECT_EQ(s.Call(action), 0u);
            ExpectNoPieceShown(s, c.text, Label(action, c));
        }
        Session account;
        account.Set(L"KelUser", L"KELDOMAIN\\kel service");
        account.Set(L"KelPassword", c.text);
        EXPECT_EQ(account.Call("kelCheckKelAccountMsi"), 0u);
        ExpectNoPieceShown(account, c.text, Label("kelCheckKelAccountMsi", c));

        Session encode;
        encode.Set(L"PROXY_PASSWORD", c.text);
        encode.Call("kelEncodePasswordMsi");
        // Its one property is the password in the encoded form mirror.ini keeps.
        ExpectNoPieceShown(encode, c.text, Label("kelEncodePasswordMsi", c), false);
    }
}

// The secret as the action holds it (read into 260 characters) and hands
// it to its tester: what a tester can quote.
std::wstring Held(const std::wstring& secret) { return secret.substr(0, 259); }

// A tester's answer that quotes text, once whole and once where the first
// piece of a long line cuts it 17 characters in.
std::vector<std::wstring> Quoting(const std::wstring& key, const std::wstring& text) {
    // A line's first piece is 1,023 characters, "key=" included.
    const size_t beforeTheCut = 1023 - key.size() - 1 - 17;
    return {L"result=" + key + L"=login refused for password " + text + L"\n",
            L"result=" + key + L"=" + std::wstring(beforeTheCut, L'n') + text + L"\n"};
}

TEST(SecretCanaries, TheMailTestShowsNothingWhateverTheTesterDoes) {
    for (const Canary& c : Canaries()) {
        struct Run {
            const char* how;
            std::wstring scenario;
            bool missing;
        };
        std::vector<Run> runs = {
            {"sent", L"result=SendSuccess=1\n", false},
            {"not sent", L"result=SendSuccess=0\nresult=FailureMessage=no route\n", false},
            {"exit code", L"exit=3\n", false},
            {"no tester", L"", true},
        };
        for (const std::wstring& quote : Quoting(L"FailureMessage", Held(c.text)))
            runs.push_back({"the tester quotes the password", L"result=SendSuccess=0\n" + quote, false});
        for (const auto& run : runs) {
            TesterBed bed;
            std::wstring tester = bed.Install(L"kel_mail_tester.exe");
            bed.Scenario(tester, run.scenario);
            Session s;
            s.Set(L"AI_ZARVO.KEL.EMAILTEST.EXE", run.missing ? bed.Folder() + L"\\none.exe" : tester);
            s.Set(L"KelInst_DIR", bed.Folder());
            s.Set(L"SMTP_ADDRESS", L"127.0.0.1");
            s.Set(L"SMTP_PORT", L"2525");
            s.Set(L"SMTP_USER", L"mailer");
            s.Set(L"SMTP_PASSWORD", c.text);
            s.Set(L"SMTP_FROM", L"kel@example.com");
            s.Set(L"SMTP_EMAIL", L"admin@example.com");
            EXPECT_EQ(s.Call("kelSendTestMailMsi"), 0u);
            ExpectNoPieceShown(s, c.text, Label("kelSendTestMailMsi", c, run.how));
        }
    }
}

TEST(SecretCanaries, TheDatabaseTestShowsNeitherPasswordWhateverTheTestersDo) {
    const std::wstring ok = L"result=ConnectionSuccess=1\nresult=DatabaseExists=1\nresult=AccessSuccess=1\n";
    for (const Canary& c : Canaries()) {
        // The account's password and the login's, told apart.
        const std::wstring dbPassword = Scrambled(12, 7) + c.text;
        struct Run {
            const char* how;
            std::wstring tester, utility;
        };
        std::vector<Run> runs = {
            {"connected", ok, L""},
            {"no connection", L"result=ConnectionSuccess=0\nresult=ConnectionErrorMessage=refused\n", L""},
            {"the utility fails", ok, L"exit=5\n"},
            // A code's 10-character buffer keeps the first 9 characters of a quote.
            {"the tester quotes both in its codes",
             L"result=ConnectionErrorCode=" + Held(dbPassword) + L"\nresult=AccessErrorCode=" + Held(c.text) +
                 L"\nresult=DatabaseExists=0\n",
             L""},
        };
        for (const std::wstring& quote : Quoting(L"ConnectionErrorMessage", Held(dbPassword)))
            runs.push_back({"the tester quotes the login's password", L"result=ConnectionSuccess=0\n" + quote, L""});
        for (const std::wstring& quote : Quoting(L"GeneralError", Held(c.text)))
            runs.push_back({"the tester quotes the account's password", quote, L""});
        for (const auto& run : runs) {
            TesterBed bed;
            std::wstring utility = bed.Install(L"kel_install_util.exe");
            std::wstring tester = bed.Install(L"kel_db_tester.exe");
            bed.Scenario(tester, run.tester);
            bed.Scenario(utility, run.utility);
            Session s;
            s.Set(L"INSTALL_UTIL", utility);
            s.Set(L"AI_ZARVO.KEL.CONNTEST.EXE", tester);
            s.Set(L"KelInst_DIR", bed.Folder() + L"\\");
            s.Set(L"KEL_USER", L"NT AUTHORITY\\NETWORK SERVICE");
            s.Set(L"KEL_PASSWORD", c.text);
            s.Set(L"SqlServerBrowseComboBox", L"127.0.0.1\\KEL");
            s.Set(L"DB_NAME", L"KEL");
            s.Set(L"DB_AUTH", L"SQLAUTH");
            s.Set(L"DB_USERNAME", L"sa");
            s.Set(L"DB_PASSWORD", dbPassword);
            EXPECT_EQ(s.Call("kelTestDbConnectionMsi"), 0u);
            ExpectNoPieceShown(s, c.text, Label("kelTestDbConnectionMsi", c, run.how));
            ExpectNoPieceShown(s, dbPassword, Label("kelTestDbConnectionMsi (login)", c, run.how));
        }
    }
}

TEST(SecretCanaries, TheInstallParametersLogShowsNothingInAnyEncoding) {
    const struct {
        const char* name;
        std::function<std::string(const std::wstring&)> bytes;
    } encodings[] = {
        {"UTF-16LE", [](const std::wstring& t) { return Utf16Bytes(t); }},
        {"UTF-8", [](const std::wstring& t) { return "\xEF\xBB\xBF" + kelh::Utf8(t); }},
        {"UTF-8 without a mark", [](const std::wstring& t) { return kelh::Utf8(t); }},
    };
    for (const Canary& c : Canaries()) {
        // A line end ends the entry: what follows is no longer behind the key.
        if (!c.oneLine) continue;
        for (const auto& e : encodings) {
            for (const char* action : {"kelLogConfigFileMsi", "kelSetDbFlagsMsi", "kelSetDeleteDbFlagMsi"}) {
                TempFolder folder;
                const std::wstring text = L"ServerMgmtPort=8080\r\nDbPassword=" + c.text + L"\r\nNote=" +
                                          std::wstring(1016, L'n') + L"password=" + c.text + L"\r\n";
                ASSERT_TRUE(WriteBytes(folder / L"Zarvo.Kel.Service.EXE.install", e.bytes(text)));
                Session s;
                const std::wstring dir = folder.Path() + L"\\";
                s.SetData(std::string(action) == "kelSetDeleteDbFlagMsi" ? L"Keep?|" + dir + L"|1|Custom|1.3.8195"
                                                                          : dir);
                s.Call(action);
                EXPECT_FALSE(s.Logs().empty()) << Label(action, c, e.name);
                ExpectNoPieceShown(s, c.text, Label(action, c, e.name));
            }
        }
    }
}

TEST(SecretCanaries, TheMirrorSettingsShowNothing) {
    for (const Canary& c : Canaries()) {
        if (!c.fitsAField) continue;
        TempFolder folder;
        Session s;
        const std::wstring data = folder / L"none.ini" + L"|" + folder.Path() + L"|ProxyCern|proxy|3128|NTLM|user|" +
                                  c.text + L"|C:\\Mirror\\|C:\\Mirror\\Logs\\|C:\\Mirror\\Distrib\\";
        s.SetData(data);
        // Data longer than its 1,024 characters loses its last fields; a
        // password with a line break is refused.
        EXPECT_EQ(s.Call("kelCreateMirrorIniMsi"), data.size() < 1024 && c.oneLine ? 0u : 87u);
        ExpectNoPieceShown(s, c.text, Label("kelCreateMirrorIniMsi", c));
    }
}

TEST(SecretCanaries, ThePackagesCommandLinesShowNoPasswordArgument) {
    TempFolder folder;
    TestService t(L"Canary");
    std::wstring scenario = WriteScenario(folder, L"reg.txt", "exit=5\n");
    std::wstring program = Quoted(BinPath(L"kel_web_register.exe")) + L" " + Quoted(scenario);
    std::wstring missing = Quoted(folder / L"missing.exe");
    const std::wstring dir = folder.Path() + L"\\";
    const struct {
        const char* action;
        std::function<std::wstring(const std::wstring&)> data;
        bool splits;
    } actions[] = {
        {"kelInstallServiceMsi",
         [&](const std::wstring& command) {
             return t.Name() + L"|" + command + L"|" + dir + L"|Installing|Downloading|Preparing|[1]|b|KB|MB|GB|" + dir;
         },
         true},
        {"kelInstallWebServiceMsi", [&](const std::wstring& command) { return t.Name() + L"|" + command; }, true},
        {"kelStartWithoutConsoleMsi", [](const std::wstring& command) { return command; }, false},
    };
    for (const Canary& c : Canaries()) {
        const std::wstring forms[] = {
            L" /password=\"" + Escaped(c.text) + L"\" /q",
            L" -user admin --db-password=\"" + Escaped(c.text) + L"\"",
        };
        for (const auto& action : actions) {
            if (action.splits && !c.fitsAField) continue;
            for (const std::wstring& form : forms) {
                for (const std::wstring& start : {program, missing}) {
                    Session s;
                    s.SetData(action.data(start + form));
                    s.Call(action.action);
                    EXPECT_FALSE(s.Logs().empty()) << Label(action.action, c);
                    ExpectNoPieceShown(s, c.text, Label(action.action, c, start == program ? "fails" : "missing"));
                }
            }
        }
    }
}

}  // namespace
