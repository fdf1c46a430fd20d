// The console password's policy verdict and its salted hash.
#pragma once

#include <cstddef>

namespace kel {

constexpr size_t kConsolePasswordMinimum = 6;
// The longest verdict, all three tokens and their line feeds, fits.
constexpr size_t kPasswordVerdictChars = 260;

// The tokens of every failed rule in rule order, joined by one line feed;
// empty when the password is accepted.
void ConsolePasswordVerdict(const char16_t* password, char16_t* verdict, size_t cch);

// Digest text of the MD5 over the UTF-16LE bytes of first salt, password
// and second salt (cut to 259 characters) with the terminating NUL.
void ConsolePasswordHash(const char16_t* password, char16_t* hash /* kDigestTextChars */);

}  // namespace kel
