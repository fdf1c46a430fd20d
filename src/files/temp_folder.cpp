#include "files/temp_folder.h"

#include <windows.h>

#include "files/path_text.h"
#include "text/wide.h"

namespace kel {

namespace {

// Looked up at run time: systems before Windows 11 and Windows Server 2022's updates (and Wine 8) lack it.
using GetTempPath2Fn = DWORD(WINAPI*)(DWORD cch, LPWSTR buffer);

GetTempPath2Fn FindGetTempPath2() {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (!kernel32) return nullptr;
    return reinterpret_cast<GetTempPath2Fn>(reinterpret_cast<void*>(GetProcAddress(kernel32, "GetTempPath2W")));
}

}  // namespace

bool OwnTempFolder(char16_t (&folder)[kPathChars]) {
    GetTempPath2Fn getTempPath2 = FindGetTempPath2();
    const DWORD length = getTempPath2 ? getTempPath2(kPathChars, W(folder)) : GetTempPathW(kPathChars, W(folder));
    // Past the buffer both give the length they need and write nothing.
    if (length == 0 || length >= kPathChars) {
        folder[0] = 0;
        return false;
    }
    RemoveTrailingBackslash(folder);
    return true;
}

}  // namespace kel
