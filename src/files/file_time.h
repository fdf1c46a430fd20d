// A FILETIME as the one 64-bit count of 100-nanosecond intervals it holds.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kel {

inline uint64_t FileTimeValue(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace kel
