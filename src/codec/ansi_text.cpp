#include "codec/ansi_text.h"

#include <climits>

#include "text/text.h"
#include "text/wide.h"

namespace kel {

namespace {


int ClampCount(size_t count) { return count > INT_MAX ? INT_MAX : static_cast<int>(count); }

}  // namespace

DWORD ansiToWide(const char* source, char16_t* destination, size_t capacity) {
    if (!source || !destination || capacity == 0) return ERROR_INVALID_PARAMETER;
    // The source's own length, without its NUL: the NUL is written here only
    // when there is room for it.
    int length = 0;
    while (source[length] != 0) ++length;
    if (length == 0) {
        destination[0] = 0;
        return ERROR_SUCCESS;
    }
    const int converted =
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, source, length, W(destination), ClampCount(capacity));
    if (converted == 0) return GetLastError();
    if (static_cast<size_t>(converted) < capacity) destination[converted] = 0;
    return ERROR_SUCCESS;
}

DWORD wideToAnsi(const char16_t* source, char* destination, size_t capacity) {
    if (!source || !destination || capacity == 0) return ERROR_INVALID_PARAMETER;
    const int length = ClampCount(TextLength(source));
    if (length == 0) {
        destination[0] = 0;
        return ERROR_SUCCESS;
    }
    const int converted = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, W(source), length, destination,
                                              ClampCount(capacity), nullptr, nullptr);
    if (converted == 0) return GetLastError();
    if (static_cast<size_t>(converted) < capacity) destination[converted] = 0;
    return ERROR_SUCCESS;
}

char* wideToAnsiDup(const char16_t* source) {
    if (!source) return nullptr;
    const size_t length = TextLength(source);
    const size_t bytes = 2 * length + 1;
    char* text = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
    if (!text) return nullptr;
    if (length != 0) wideToAnsi(source, text, 2 * length);
    text[2 * length] = 0;
    return text;
}

void FreeAnsi(char* text) {
    if (text) HeapFree(GetProcessHeap(), 0, text);
}

}  // namespace kel
