#include "testers/test_outcome.h"

namespace kel {

void TestOutcome::Append(const char16_t* text) {
    size_t length = TextLength(message);
    StringCchCopyW(message + length, kDataChars - length, text);
}

void TestOutcome::Set(const char16_t* text, const char16_t* newType) {
    StringCchCopyW(message, kDataChars, text);
    type = newType;
}

void ComposeCannotTest(const char16_t* prefix, const char16_t* systemText, TestOutcome& outcome) {
    outcome.Set(prefix, kTypeError);
    if (systemText[0] != 0) {
        outcome.Append(u"\n");
        outcome.Append(systemText);
    }
}

}  // namespace kel
