// Filling the fixed text buffers of the core's settings records in tests.
#pragma once

#include <cstddef>
#include <string>

#include "text/text.h"

namespace kelfixed {

// Copies value into a buffer of its record, cut to N - 1 as a property read is.
template <size_t N>
void Put(char16_t (&buffer)[N], const std::u16string& value) {
    kel::StringCchCopyW(buffer, N, value.c_str());
}

}  // namespace kelfixed
