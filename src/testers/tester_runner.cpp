#include "testers/tester_runner.h"

#include "files/key_value.h"
#include "files/new_file_names.h"
#include "files/own_place.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "text/wide.h"

namespace kel {

namespace {

constexpr char16_t kResultPrefix[] = u"kel";
constexpr DWORD kSystemLanguage = 0;

}  // namespace

bool ResultFileFits(MSIHANDLE install, const char16_t* folder) {
    char16_t longest[kPathChars];
    if (NewFileName(folder, kResultPrefix, kNewFileNumbers, longest, kPathChars)) return true;
    RefuseCutPath(install, u"GetTempFileName %s error %u", folder);
    return false;
}

DWORD PrepareResultFile(MSIHANDLE install, const char16_t* folder, char16_t* path) {
    // Created new: a file someone put under a name is never read as the tester's answer.
    FileHandle created;
    DWORD error = CreateNewFile(folder, kResultPrefix, GENERIC_WRITE, FILE_SHARE_READ, path, kPathChars, created);
    if (error == ERROR_SUCCESS) return ERROR_SUCCESS;
    LogLine(install, u"GetTempFileName %s error %u", folder, error);
    return error;
}

void SystemErrorText(DWORD error, char16_t (&text)[kSystemTextChars]) {
    ZeroMemory(text, sizeof text);
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, kSystemLanguage, W(text),
                                  kSystemTextChars, nullptr);
    // A failed call may leave part of a text behind (a text with inserts):
    // only what the call reports counts.
    text[length < kSystemTextChars ? length : kSystemTextChars - 1] = 0;
}

void ReadTesterKey(MSIHANDLE install, const char16_t* resultPath, const TesterSecrets& secrets, const char16_t* key,
                   char16_t* value, size_t cch) {
    ReadKeyValue(key, resultPath, u"", value, cch);
    MaskTesterAnswer(value, cch, View(key), secrets);
    LogLine(install, u"%s=%s", key, value);
}

UINT FinishTest(MSIHANDLE install, const char16_t* resultPath, const char16_t* messageProperty,
                const char16_t* typeProperty, const TestOutcome& outcome) {
    if (resultPath[0] != 0) DeleteOwnFile(resultPath, false);
    SetProperty(install, messageProperty, outcome.message);
    SetProperty(install, typeProperty, outcome.type);
    return ERROR_SUCCESS;
}

}  // namespace kel
