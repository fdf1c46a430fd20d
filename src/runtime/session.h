// Installer-session services every action uses: properties, deferred data,
// log lines and the messages put in front of the user.
#pragma once

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include "runtime/log_sink.h"
#include "runtime/params.h"
#include "runtime/split_rules.h"
#include "text/text.h"

namespace kel {

// Message types passed to MsiProcessMessage.
constexpr INSTALLMESSAGE kMessageLog = INSTALLMESSAGE_INFO;
constexpr INSTALLMESSAGE kMessageQuestion =
    static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_USER | MB_YESNO | MB_DEFBUTTON2);
constexpr INSTALLMESSAGE kMessageNotice = static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_USER | MB_OK);
constexpr INSTALLMESSAGE kMessageError = INSTALLMESSAGE_ERROR;
constexpr INSTALLMESSAGE kMessageActionStart = INSTALLMESSAGE_ACTIONSTART;
constexpr INSTALLMESSAGE kMessageActionData = INSTALLMESSAGE_ACTIONDATA;

// Reads a property into buffer, cut to cch - 1 characters; a property that
// is not set reads as empty text. False when the value was cut.
bool GetProperty(MSIHANDLE install, const char16_t* name, char16_t* buffer, size_t cch);
template <size_t N>
bool GetProperty(MSIHANDLE install, const char16_t* name, char16_t (&buffer)[N]) {
    return GetProperty(install, name, buffer, N);
}
void SetProperty(MSIHANDLE install, const char16_t* name, const char16_t* value);

// Reads "CustomActionData" whole; false when it was cut.
template <size_t N>
bool GetDeferredData(MSIHANDLE install, char16_t (&buffer)[N]) {
    return GetProperty(install, u"CustomActionData", buffer, N);
}

// Adds one ready text to the installation log as "KEL: " + text, as
// written (SetLiteralField).
void LogText(MSIHANDLE install, const char16_t* text);

// The installation log as a core rule's log.
class SessionLog final : public LogSink {
public:
    explicit SessionLog(MSIHANDLE install) : install_(install) {}
    void Log(const char16_t* text) override { LogText(install_, text); }

private:
    MSIHANDLE install_;
};

// Formats and logs one line; outside text always goes in as an argument.
template <typename... A>
void LogLine(MSIHANDLE install, const char16_t* format, const A&... args) {
    char16_t text[kLogChars];
    StringCchPrintfW(text, kLogChars, format, args...);
    LogText(install, text);
}

// A path cut by its buffer names another file: the call is logged as it
// would have been made, its arguments followed by 206, and not made.
// Returns 206 (ERROR_FILENAME_EXCED_RANGE).
template <typename... A>
DWORD RefuseCutPath(MSIHANDLE install, const char16_t* format, const A&... args) {
    LogLine(install, format, args..., static_cast<unsigned>(ERROR_FILENAME_EXCED_RANGE));
    return ERROR_FILENAME_EXCED_RANGE;
}

// The deferred data of a splitting action, read and split by its rule
// (split_rules.h), each field named by the action's enum:
//   DeferredFields<kSplitCopyFile> in;
//   if (!in.Read(install)) return ERROR_INVALID_PARAMETER;
//   CopyFileW(W(in.field[kFileSource]), ...);
// On too few fields Read logs "ParseParameters failed in <action>".
template <const SplitRule& Rule>
struct DeferredFields {
    char16_t data[Rule.dataChars];
    char16_t* field[Rule.fieldCount];
    bool cut = false;  // the data did not fit its buffer

    bool Read(MSIHANDLE install) {
        cut = !GetDeferredData(install, data);
        if (!ParseParameters(data, Rule.fieldCount, field)) {
            LogLine(install, u"ParseParameters failed in %s", Rule.logName);
            return false;
        }
        return true;
    }

    // True when field k (0-based) runs up to the cut: it may name something
    // else than was given. Only the last field taken can.
    bool FieldCut(size_t k) const { return cut && field[k] + TextLength(field[k]) == data + Rule.dataChars - 1; }
};

// Asks a yes/no question (No is the default button). Only IDYES counts as
// yes; a record that cannot be created sends nothing and counts as no.
bool AskYesNo(MSIHANDLE install, const char16_t* question);

// Sets a field of a record (0: its template) to text from outside, which
// the installer then shows and logs as written: no property, environment
// variable or file reference in it is expanded (text/formatted_text.h).
void SetLiteralField(MSIHANDLE record, UINT field, const char16_t* text);

// A notice with one field, "[1]" in the template standing for it; the
// field is shown as written.
void ShowNotice(MSIHANDLE install, const char16_t* templateText, const char16_t* field1);

// An error message of the installer that shows text as written.
void ShowError(MSIHANDLE install, const char16_t* text);

}  // namespace kel
