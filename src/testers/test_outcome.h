// The outcome of a connection test as the dialogs receive it: a message text
// and a type, built in bounded appends.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace kel {

// Flag and code values of a result file are read into 10 characters.
constexpr size_t kFlagChars = 10;
// The cleared buffer the system's error text is fetched into.
constexpr size_t kSystemTextChars = kPathChars;

constexpr char16_t kTypeNone[] = u"";
constexpr char16_t kTypeMessage[] = u"Message";
constexpr char16_t kTypeError[] = u"Error";
constexpr char16_t kTypeQuestion[] = u"Question";

struct TestOutcome {
    char16_t message[kDataChars] = {};
    const char16_t* type = kTypeNone;

    // Appends text; what does not fit is cut off.
    void Append(const char16_t* text);
    void Set(const char16_t* text, const char16_t* newType);
};

// message = prefix, then "\n" and the system's text for the error when it
// has one; type "Error".
void ComposeCannotTest(const char16_t* prefix, const char16_t* systemText, TestOutcome& outcome);

// The secrets a test holds (the passwords it hands its tester): a tester
// may quote them in its answer, and no text the test logs or sets from
// that answer shows them. Empty ones mask nothing.
struct TesterSecrets {
    static constexpr size_t kCount = 2;
    std::u16string_view secret[kCount];
};

// Masks the secrets in value, the value of key as read from a result file
// into cch characters (at most kDataChars): every occurrence, as typed and escaped for a command
// line; the first line of a secret that holds a line feed where it ends the
// value (the file's line ended there); and, when the read may have cut the
// value (it fills its buffer or its line's first piece), the start of a
// secret that runs into its end.
void MaskTesterAnswer(char16_t* value, size_t cch, std::u16string_view key, const TesterSecrets& secrets);

// The whole value compared character by character: "0 " and "00" are not "0".
inline bool IsExactly(const char16_t* value, std::u16string_view expected) { return View(value) == expected; }

}  // namespace kel
