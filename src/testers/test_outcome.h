// The outcome of a connection test as the dialogs receive it: a message text
// and a type, built in bounded appends.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/text.h"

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

// The whole value compared character by character: "0 " and "00" are not "0".
inline bool IsExactly(const char16_t* value, std::u16string_view expected) { return View(value) == expected; }

}  // namespace kel
