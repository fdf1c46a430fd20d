// The machine's name as the dialogs show it.
#pragma once

namespace kel {

// Turns the letters A to Z into lower case, in place; nothing else changes.
void LowerAsciiLetters(char16_t* text);

}  // namespace kel
