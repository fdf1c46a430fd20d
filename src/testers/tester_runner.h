// What the database test and the test mail share: the result file, the
// cannot-test message and the end of a test. (A tester runs through the one
// program runner, programs/process_host.h.)
#pragma once

#include <windows.h>
#include <msi.h>

#include <cstddef>

#include "testers/test_outcome.h"
#include "text/text.h"

namespace kel {

// Whether every name of a result file in folder fits its buffer; when not
// (a folder that the property's buffer cut names another), logs
// "GetTempFileName <folder> error 206" before anything is granted or made there.
bool ResultFileFits(MSIHANDLE install, const char16_t* folder);

// Creates a fresh, empty result file in folder (no trailing separator); its
// path goes to path (kPathChars). Returns 0, or the error it has logged, and
// leaves path empty then.
DWORD PrepareResultFile(MSIHANDLE install, const char16_t* folder, char16_t* path);

// The system's text for an error (empty when it has none), for the
// cannot-test message (ComposeCannotTest).
void SystemErrorText(DWORD error, char16_t (&text)[kSystemTextChars]);

// Reads one key of the result file (default "") with the secrets masked
// (MaskTesterAnswer) and logs it as "<key>=<value>".
void ReadTesterKey(MSIHANDLE install, const char16_t* resultPath, const TesterSecrets& secrets, const char16_t* key,
                   char16_t* value, size_t cch);
template <size_t N>
void ReadTesterKey(MSIHANDLE install, const char16_t* resultPath, const TesterSecrets& secrets, const char16_t* key,
                   char16_t (&value)[N]) {
    ReadTesterKey(install, resultPath, secrets, key, value, N);
}

// Deletes the result file (when its name was obtained), sets the message and
// type properties, in this order, and gives the action's result: a
// connection test never fails the installation.
UINT FinishTest(MSIHANDLE install, const char16_t* resultPath, const char16_t* messageProperty,
                const char16_t* typeProperty, const TestOutcome& outcome);

}  // namespace kel
