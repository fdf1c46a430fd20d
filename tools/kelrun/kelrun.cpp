// kelrun: runs one action of KelUtil.dll in a fresh installer session and
// prints what a package author wants to see: every message in order, the
// action's result and the properties it set.
//
//   kelrun ACTION [NAME=VALUE ...] [--data TEXT] [--answer yes|no|cancel|ok|fail ...]
//          [--sql STATEMENT ...] [--costed] [--json]
//   kelrun --version   prints the version that KelUtil.dll's version resource gives
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "harness.h"
#include "testers/internet_test_flow.h"

namespace {

// Sends the bytes exactly as given, with no newline added, so each caller ends its own text with
// \n. Redirected output is therefore UTF-8, whatever the console's code page.
void Write(HANDLE out, const std::string& text) {
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
void Out(const std::wstring& text) { Write(GetStdHandle(STD_OUTPUT_HANDLE), kelh::Utf8(text)); }
// Diagnostics go to standard error and results to standard output, so a script reading --json
// output gets nothing but the JSON object.
void Err(const std::wstring& text) { Write(GetStdHandle(STD_ERROR_HANDLE), kelh::Utf8(text)); }

const wchar_t kUsage[] =
    L"usage: kel run ACTION [NAME=VALUE ...] [--data TEXT] [--answer yes|no|cancel|ok|fail ...] "
    L"[--sql STATEMENT ...] [--costed] [--json] | kel run --version\n";

// "KelUtil.dll 1.0.0.0": the file version of KelUtil.dll beside the runner,
// as Windows reads it from the DLL's version resource.
int PrintVersion() {
    std::wstring path = kelh::ProgramFolder() + L"KelUtil.dll";
    kelh::VersionInfo info = kelh::ReadVersionInfo(path, {L"FileVersion"});
    if (info.error != ERROR_SUCCESS) {
        Err(L"kelrun: " + path + L" has no version resource (error " + std::to_wstring(info.error) + L")\n");
        return 1;
    }
    // Each DWORD packs two 16-bit parts: major and minor in MS, build and revision in LS. MS
    // 0x00010000 with LS 0 is 1.0.0.0.
    Out(L"KelUtil.dll " + kelh::VersionText(info.fixed.dwFileVersionMS, info.fixed.dwFileVersionLS) + L"\n");
    return 0;
}

// Matches lower-case words exactly, so "Yes" is refused. On false, answer keeps the value it had.
bool ParseAnswer(const std::wstring& word, int& answer) {
    if (word == L"yes") answer = kelh::kAnswerYes;
    else if (word == L"no") answer = kelh::kAnswerNo;
    else if (word == L"cancel") answer = kelh::kAnswerCancel;
    else if (word == L"ok") answer = kelh::kAnswerOk;
    else if (word == L"fail") answer = kelh::kAnswerFail;
    else return false;
    return true;
}

std::wstring AnswerWord(int answer) {
    switch (answer) {
        case kelh::kAnswerYes: return L"yes";
        case kelh::kAnswerNo: return L"no";
        case kelh::kAnswerCancel: return L"cancel";
        case kelh::kAnswerOk: return L"ok";
        case kelh::kAnswerFail: return L"fail";
        // Command-line answers always match a case above; any other value is shown as its number
        // rather than dropped.
        default: return std::to_wstring(answer);
    }
}

// Returns text as a JSON string literal, quotes included, so callers add only the punctuation
// between values. Characters from 0x20 up, other than the quote and backslash, are copied as they
// are, since Out encodes them as UTF-8.
std::wstring Json(const std::wstring& text) {
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        switch (c) {
            case L'"': out += L"\\\""; break;
            case L'\\': out += L"\\\\"; break;
            case L'\n': out += L"\\n"; break;
            case L'\r': out += L"\\r"; break;
            case L'\t': out += L"\\t"; break;
            default:
                if (c < 0x20) {
                    wchar_t hex[8];
                    wsprintfW(hex, L"\\u%04x", static_cast<unsigned>(c));
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    return out + L"\"";
}

struct Request {
    // Kept as UTF-8 because it is compared with the DLL's export names and passed to Session::Call
    // as a narrow string.
    std::string action;
    std::vector<std::pair<std::wstring, std::wstring>> properties;
    // Tells --data "" (empty data was given) from no --data at all, which the empty string in data
    // alone could not.
    bool hasData = false;
    std::wstring data;
    std::vector<int> answers;
    // Filled by --costed and --sql. It goes to the Session constructor, unlike the properties,
    // data and answers, which are applied to the open session.
    kelh::PackageOptions package;
    bool json = false;
    bool version = false;  // --version alone
};

bool ParseArguments(int argc, wchar_t** argv, Request& request) {
    // Accepted only as the sole argument. With anything after it, the leading dash makes the next
    // check reject the line.
    if (argc == 2 && std::wstring(argv[1]) == L"--version") {
        request.version = true;
        return true;
    }
    // The count is tested first so that argv[1] is read only when it exists. The action must come
    // before all options and be neither empty nor dashed.
    if (argc < 2 || argv[1][0] == L'-' || argv[1][0] == 0) return false;
    request.action = kelh::Utf8(argv[1]);
    for (int k = 2; k < argc; ++k) {
        std::wstring arg = argv[k];
        if (arg == L"--json") {
            request.json = true;
        } else if (arg == L"--costed") {
            request.package.costed = true;
        } else if (arg == L"--data" || arg == L"--answer" || arg == L"--sql") {
            if (k + 1 >= argc) return false;
            // Takes the next argument whatever it looks like and moves k past it, so "--data
            // --json" sets the data to "--json" and does not turn JSON on.
            std::wstring value = argv[++k];
            if (arg == L"--data") {
                request.hasData = true;
                // A repeated --data replaces the earlier one, while --sql and --answer add to
                // their lists in command-line order.
                request.data = value;
            } else if (arg == L"--sql") {
                request.package.sql.push_back(value);
            } else {
                int answer = 0;
                if (!ParseAnswer(value, answer)) return false;
                request.answers.push_back(answer);
            }
        } else {
            // Splits at the first equals sign: A=b=c sets A to "b=c", and A= sets it to empty
            // text. A missing name, a missing equals sign or a leading dash fails, which also
            // catches misspelt options.
            size_t eq = arg.find(L'=');
            if (eq == std::wstring::npos || eq == 0 || arg[0] == L'-') return false;
            request.properties.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
        }
    }
    return true;
}

// The URL built into the DLL, which kelTestConnectionMsi downloads: shown
// with that action, since no log line or property of it names the URL.
std::wstring ConnectionTestUrl(const std::string& action) {
    // Empty means there is no URL to show; both printers test for that.
    if (action != "kelTestConnectionMsi") return {};
    return reinterpret_cast<const wchar_t*>(kel::net::kConnectionTestUrl);
}

bool IsExported(const std::string& action, const std::vector<std::string>& exported) {
    for (const std::string& name : exported) {
        if (name == action) return true;
    }
    return false;
}

// Reads this program's command line into request; false when it is malformed.
bool ReadArguments(Request& request) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return false;
    bool ok = ParseArguments(argc, argv, request);
    // One call frees the whole argument array. The request holds its own copies of the strings, so
    // it outlives argv.
    LocalFree(argv);
    return ok;
}

using Properties = std::vector<std::pair<std::wstring, std::wstring>>;

// The last value of each property the action set, in order of first set.
Properties ChangedProperties(const kelh::Session& session) {
    // Setting A=1, B=2, A=3 gives A=3, B=2: a later value overwrites in place and keeps the first
    // position.
    Properties changed;
    for (const auto& p : session.PropertiesSet()) {
        bool seen = false;
        for (auto& c : changed) {
            if (c.first == p.first) {
                c.second = p.second;
                seen = true;
            }
        }
        if (!seen) changed.push_back(p);
    }
    return changed;
}

// Builds the whole object before writing it, as a single line ending in \n.
void PrintJson(const std::string& action, UINT result, const kelh::Session& session, const Properties& changed) {
    std::wstring out = L"{\"action\":" + Json(kelh::Wide(action)) + L",\"result\":" + std::to_wstring(result) +
                       L",\"messages\":[";
    bool first = true;
    for (const kelh::Message& m : session.Messages()) {
        out += first ? L"" : L",";
        first = false;
        out += L"{\"type\":" + Json(m.kind) + L",\"text\":" + Json(m.text) + L",\"fields\":[";
        for (size_t f = 0; f < m.fields.size(); ++f) out += (f ? L"," : L"") + Json(m.fields[f]);
        out += L"]";
        // The answer key is present only for these two kinds, so a reader of the JSON must treat
        // it as optional.
        if (m.kind == L"question" || m.kind == L"actiondata") out += L",\"answer\":" + Json(AnswerWord(m.answer));
        out += L"}";
    }
    out += L"]";
    std::wstring url = ConnectionTestUrl(action);
    if (!url.empty()) out += L",\"connection_test_url\":" + Json(url);
    out += L",\"properties\":{";
    // Names serve as object keys here, which relies on ChangedProperties having merged repeats.
    for (size_t k = 0; k < changed.size(); ++k) {
        out += (k ? L"," : L"") + Json(changed[k].first) + L":" + Json(changed[k].second);
    }
    out += L"}}\n";
    Out(out);
}

void PrintText(const std::string& action, UINT result, const kelh::Session& session, const Properties& changed) {
    for (const kelh::Message& m : session.Messages()) {
        std::wstring line = m.kind + L": ";
        if (m.kind == L"actionstart" || m.kind == L"actiondata") {
            // Starts at 1, leaving out fields[0]: fields x, a, b print as "a | b". The JSON form
            // lists all of them.
            for (size_t f = 1; f < m.fields.size(); ++f) line += (f > 1 ? L" | " : L"") + m.fields[f];
        } else {
            line += m.text;
        }
        if (m.kind == L"question" || m.kind == L"actiondata") line += L"  -> " + AnswerWord(m.answer);
        Out(line + L"\n");
    }
    std::wstring url = ConnectionTestUrl(action);
    if (!url.empty()) Out(L"connection test URL: " + url + L"\n");
    Out(L"result: " + std::to_wstring(result) + L"\n");
    for (const auto& c : changed) Out(L"property " + c.first + L" = \"" + c.second + L"\"\n");
}

}  // namespace

// Exit code 2 means a bad command line or an unknown action, 1 that the DLL, its version resource
// or the session could not be opened, and 0 that the action ran.
int wmain() {
    Request request;
    if (!ReadArguments(request)) {
        Err(kUsage);
        return 2;
    }
    // Handled before the DLL is loaded and before any session exists, as it needs neither.
    if (request.version) return PrintVersion();

    // Comes before the export list is read, so a DLL that fails to load is reported as such and
    // not as an unknown action.
    if (!kelh::KelUtilModule()) {
        Err(L"kelrun: cannot load " + kelh::ProgramFolder() + L"KelUtil.dll\n");
        return 1;
    }
    std::vector<std::string> exported = kelh::ExportedActions();
    if (!IsExported(request.action, exported)) {
        std::wstring list;
        for (const std::string& name : exported) list += L"  " + kelh::Wide(name) + L"\n";
        Err(L"kelrun: KelUtil.dll has no action '" + kelh::Wide(request.action) + L"'. Its actions:\n" + list);
        return 2;
    }

    kelh::Session session(request.package);
    if (session.OpenError() != ERROR_SUCCESS) {
        Err(L"kelrun: cannot open an installer session, error " + std::to_wstring(session.OpenError()) + L"\n");
        return 1;
    }
    // Properties, data and answers must all be in place before Call, since the action runs inside
    // it. A name given twice is set twice, in order.
    for (const auto& p : request.properties) session.Set(p.first, p.second);
    if (request.hasData) session.SetData(request.data);
    session.Answers(request.answers);

    UINT result = session.Call(request.action.c_str());
    Properties changed = ChangedProperties(session);
    if (request.json) {
        PrintJson(request.action, result, session, changed);
    } else {
        PrintText(request.action, result, session, changed);
    }
    // The action's own result is only printed; a failing action still exits with 0, so scripts
    // must read the result from the output.
    return 0;
}
