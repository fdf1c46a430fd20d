// Masking of a secret inside a text before the text is logged.
#pragma once

#include <string_view>

namespace kel {

// Overwrites every occurrence of secret in text (NUL-terminated, changed in
// place) with "*" characters, comparing exactly. The search goes on behind
// each masked stretch, so a secret made of "*" still comes to an end.
void MaskSecret(char16_t* text, std::u16string_view secret);

}  // namespace kel
