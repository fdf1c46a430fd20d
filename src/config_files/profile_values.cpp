#include "config_files/profile_values.h"

#include <climits>

#include "files/own_place.h"
#include "runtime/handles.h"
#include "runtime/session.h"
#include "text/wide.h"

namespace kel {

namespace {

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The profile functions' conversions of ANSI (the system's code page) and
// UTF-8 text, and the process heap.
class SystemProfile final : public ProfileSystem {
public:
    size_t ToText(ProfileEncoding encoding, const uint8_t* bytes, size_t count, char16_t* out,
                  size_t capacity) override {
        if (count > INT_MAX || capacity > INT_MAX) return 0;
        const int n = MultiByteToWideChar(CodePage(encoding), 0, reinterpret_cast<LPCSTR>(bytes),
                                          static_cast<int>(count), W(out), static_cast<int>(capacity));
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
    size_t ToBytes(ProfileEncoding encoding, const char16_t* text, size_t length, uint8_t* out,
                   size_t capacity) override {
        if (length > INT_MAX || capacity > INT_MAX) return 0;
        const int n = WideCharToMultiByte(CodePage(encoding), 0, W(text), static_cast<int>(length),
                                          reinterpret_cast<LPSTR>(out), static_cast<int>(capacity), nullptr, nullptr);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
    void* Allocate(size_t bytes) override { return HeapAlloc(GetProcessHeap(), 0, bytes); }
    void Release(void* block) override {
        if (block) HeapFree(GetProcessHeap(), 0, block);
    }

private:
    static UINT CodePage(ProfileEncoding encoding) { return encoding == ProfileEncoding::Utf8 ? CP_UTF8 : CP_ACP; }
};

DWORD WriteAll(HANDLE file, const uint8_t* bytes, size_t size) {
    while (size != 0) {
        const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr)) return GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes += written;
        size -= written;
    }
    return ERROR_SUCCESS;
}

// The file at path written over from its start and cut behind the bytes,
// through its own handle (opened without following a link and judged);
// a read-only one is left as it is.
DWORD WriteOver(const char16_t* path, const uint8_t* bytes, size_t size) {
    FileHandle file;
    DWORD error = OpenOwn(path, GENERIC_WRITE, kShareReadWrite, FILE_ATTRIBUTE_NORMAL, file);
    if (error != ERROR_SUCCESS) return error;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.Get(), &info)) return GetLastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
    error = WriteAll(file.Get(), bytes, size);
    if (error == ERROR_SUCCESS && !SetEndOfFile(file.Get())) error = GetLastError();
    if (error == ERROR_SUCCESS && !FlushFileBuffers(file.Get())) error = GetLastError();
    return error;
}

// The errors of a rename over a file that another program holds open
// without sharing deletion.
bool HeldOpen(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

}  // namespace

bool RefusesLineBreak(MSIHANDLE install, const char16_t* section, const char16_t* key, const char16_t* value,
                      const char16_t* path) {
    if (!HoldsLineBreak(View(value))) return false;
    LogLine(install, u"WritePrivateProfileString [%s] %s '%s' refused: line break in the value", section, key, path);
    return true;
}

FileBytes::~FileBytes() {
    if (bytes_) HeapFree(GetProcessHeap(), 0, bytes_);
}

DWORD FileBytes::Read(HANDLE file) {
    // What an earlier read held goes first: a failed read holds nothing.
    if (bytes_) HeapFree(GetProcessHeap(), 0, bytes_);
    bytes_ = nullptr;
    size_ = 0;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return GetLastError();
    if (size.QuadPart >= MAXDWORD) return ERROR_NOT_ENOUGH_MEMORY;
    const DWORD want = static_cast<DWORD>(size.QuadPart);
    bytes_ = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, want + 1));
    if (!bytes_) return ERROR_NOT_ENOUGH_MEMORY;
    DWORD total = 0;
    while (total < want) {
        DWORD got = 0;
        if (!ReadFile(file, bytes_ + total, want - total, &got, nullptr)) return GetLastError();
        if (got == 0) break;
        total += got;
    }
    size_ = total;
    return ERROR_SUCCESS;
}

ProfilePut PutProfileFile(const char16_t* path, const uint8_t* bytes, size_t count, const ProfileWrite* writes,
                          size_t writeCount) {
    ProfilePut put;
    SystemProfile system;
    ProfileBytes composed(system);
    put.error = ComposeProfile(bytes, count, writes, writeCount, system, composed);
    if (put.error != ERROR_SUCCESS) return put;
    if (composed.Size() > MAXDWORD) {
        put.error = ERROR_NOT_ENOUGH_MEMORY;
        return put;
    }
    put.error = CreateInPlace(path, composed.Bytes(), static_cast<DWORD>(composed.Size()));
    if (!HeldOpen(put.error)) return put;
    // Held open without delete sharing: written over where the holder lets the
    // DLL write.
    const DWORD over = WriteOver(path, composed.Bytes(), composed.Size());
    if (over == ERROR_SUCCESS) {
        put.placeError = put.error;
        put.inPlace = true;
    }
    // Not written over: why not (the holder shares no writing, the file is read-only, or a link stands there).
    put.error = over;
    return put;
}

}  // namespace kel
