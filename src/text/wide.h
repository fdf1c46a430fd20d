// The one place where the shell's UTF-16 text meets the Windows API's.
#pragma once

#include <windows.h>

namespace kel {

static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR and char16_t must have one representation");

inline LPCWSTR W(const char16_t* s) { return reinterpret_cast<LPCWSTR>(s); }
inline LPWSTR W(char16_t* s) { return reinterpret_cast<LPWSTR>(s); }
inline const char16_t* U(LPCWSTR s) { return reinterpret_cast<const char16_t*>(s); }
inline char16_t* U(LPWSTR s) { return reinterpret_cast<char16_t*>(s); }

}  // namespace kel
