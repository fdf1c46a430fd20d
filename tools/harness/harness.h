// An installer session on a minimal package, opened with the system's
// Windows Installer, that calls actions of KelUtil.dll by name and captures
// every message they send. Used by the action runner and the Wine tests.
#pragma once

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>
#include <utility>
#include <vector>

namespace kelh {

// Answers a script can give to a message that waits for one.
constexpr int kAnswerOk = IDOK;
constexpr int kAnswerYes = IDYES;
constexpr int kAnswerNo = IDNO;
constexpr int kAnswerCancel = IDCANCEL;
constexpr int kAnswerFail = -1;  // the user-interface handler itself failed

struct Message {
    UINT type = 0;                     // the message type as sent
    std::wstring kind;                 // log, question, notice, error, actionstart, actiondata, other
    std::wstring text;                 // the record formatted as the installer shows or logs it
    std::vector<std::wstring> fields;  // fields 0..n as read inside the handler
    int answer = 0;                    // what the handler returned
};

struct PackageOptions {
    // SQL statements run on the new database before it is opened as a
    // package (extra tables and rows).
    std::vector<std::wstring> sql;
    // Run CostInitialize, FileCost and CostFinalize after opening, so that
    // feature states can be set.
    bool costed = false;
};

class Session {
public:
    explicit Session(const PackageOptions& options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // 0 when the session is open; otherwise the failing call's error.
    UINT OpenError() const { return openError_; }
    MSIHANDLE Handle() const { return package_; }
    const std::wstring& PackagePath() const { return packagePath_; }

    void Set(const std::wstring& name, const std::wstring& value);
    std::wstring Get(const std::wstring& name) const;
    void SetData(const std::wstring& data) { Set(L"CustomActionData", data); }

    // Answers given, in order, to the messages that wait for one (questions
    // and progress lines). When they run out a question gets No, anything
    // else OK.
    void Answers(std::vector<int> answers);

    // Calls an export of KelUtil.dll. Returns its result; ERROR_PROC_NOT_FOUND
    // (127) sets *found to false when the export does not exist.
    UINT Call(const char* action, bool* found = nullptr);

    const std::vector<Message>& Messages() const { return messages_; }
    void ClearMessages() { messages_.clear(); }
    // The texts of the log lines without their "KEL: " prefix.
    std::vector<std::wstring> Logs() const;
    // Every MsiSetPropertyW the last Call made, in order.
    const std::vector<std::pair<std::wstring, std::wstring>>& PropertiesSet() const { return propertiesSet_; }

    // Captures the messages sent while fn runs (Call does this itself), for
    // tests that call the runtime's own functions with Handle().
    template <typename F>
    void Capture(F fn) {
        capturing_ = true;
        fn();
        capturing_ = false;
    }

    // Closes the package (also done by the destructor).
    void Close();

    // Called by the user-interface handler.
    int OnMessage(UINT type, MSIHANDLE record);
    void OnSetProperty(const std::wstring& name, const std::wstring& value);

private:
    UINT openError_ = 0;
    MSIHANDLE package_ = 0;
    std::wstring folder_;
    std::wstring packagePath_;
    bool capturing_ = false;
    std::vector<Message> messages_;
    std::vector<int> answers_;
    size_t nextAnswer_ = 0;
    std::vector<std::pair<std::wstring, std::wstring>> propertiesSet_;
    INSTALLUI_HANDLER_RECORD previousHandler_ = nullptr;
};

// The folder of the running program, with a trailing backslash.
std::wstring ProgramFolder();
// KelUtil.dll beside the running program, loaded once.
HMODULE KelUtilModule();
// Points module's import of function from dll at replacement; returns what
// the import pointed at before, or nullptr when the module does not import it.
void* ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement);
// The exported names of KelUtil.dll.
std::vector<std::string> ExportedActions();
// A file's version resource, as Windows' own functions read it
// (GetFileVersionInfoW, VerQueryValueW).
struct VersionInfo {
    DWORD error = 0;                 // 0 when read; otherwise the failing call's error
    VS_FIXEDFILEINFO fixed = {};     // the numbers, the file's type and system
    std::wstring translation;        // the first language and code page, "040904b0"
    std::vector<std::pair<std::wstring, std::wstring>> strings;  // each name asked for, its text
    // The text of a name asked for, or "" when the resource lacks it.
    std::wstring Text(const std::wstring& name) const;
};
VersionInfo ReadVersionInfo(const std::wstring& path, const std::vector<std::wstring>& names);
// "a.b.c.d" from the two numbers of a version (dwFileVersionMS, ...LS).
std::wstring VersionText(DWORD high, DWORD low);

// "Z:\..." for a Linux path under Wine ("/tmp/x" -> "Z:\tmp\x").
std::wstring FromUnixPath(const std::wstring& path);
// The number of kernel handles this process holds.
ULONG KernelHandleCount();
// UTF-8 of a UTF-16 text and back.
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);

}  // namespace kelh
