// Finding the installation's logs and joining them into one file.
#pragma once

#include <windows.h>

#include "log/log_rules.h"

namespace kel {

// The name (without folder) of the file matching pattern with the latest
// creation time after startTime, or empty text.
void FindNewestLog(const char16_t* pattern, uint64_t startTime, char16_t (&name)[kPathChars]);

// Appends the text of the log at path to output as UTF-16LE: a UTF-16LE
// log without its mark, any other converted from the system ANSI code page.
// Nothing for a log that cannot be opened or holds fewer than 2 bytes.
void AppendLogFile(const char16_t* path, HANDLE output);
// As AppendLogFile, converting from the given code page.
void AppendLogFileFrom(const char16_t* path, HANDLE output, UINT codePage);

}  // namespace kel
