#include "codec/digest_file.h"

#include <cstring>

#include "codec/md5.h"
#include "runtime/handles.h"
#include "text/wide.h"

namespace kel {

namespace {

// Below this size a file is digested from one mapping; from it on through
// a single read buffer, so memory stays bounded whatever the size.
constexpr ULONGLONG kMappedBelow = 0x1000000;
constexpr DWORD kReadChunk = 0x100000;
constexpr DWORD kOpenShare = FILE_SHARE_READ;
constexpr DWORD kOpenFlags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS;

// The digest of a mapped file of `size` bytes; 0 or the mapping's error.
DWORD DigestMapped(HANDLE file, DWORD size, uint8_t* digest) {
    LPVOID address;
    {
        KernelHandle mapping(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (!mapping) return GetLastError();
        address = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
        if (!address) return GetLastError();
        // The view stays valid once the mapping object is closed.
    }
    MappedView view(address);
    mdaGenerate(view.Get(), size, digest);
    return ERROR_SUCCESS;
}

// The digest read in chunks of the read buffer; the context is finished in
// every case, so after an error the digest covers the part read.
DWORD DigestRead(HANDLE file, ULONGLONG size, uint8_t* digest) {
    uint8_t* buffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, kReadChunk));
    if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
    DWORD status = ERROR_SUCCESS;
    MdaContext context;
    mdaInit(&context);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) status = GetLastError();
    ULONGLONG left = size;
    while (status == ERROR_SUCCESS && left != 0) {
        const DWORD ask = left < kReadChunk ? static_cast<DWORD>(left) : kReadChunk;
        DWORD got = 0;
        if (!ReadFile(file, buffer, ask, &got, nullptr)) {
            status = GetLastError();
            if (status == ERROR_INVALID_HANDLE) status = ERROR_INVALID_PARAMETER;
            break;
        }
        mdaUpdate(&context, buffer, got);
        if (got != ask) status = ERROR_NO_MORE_ITEMS;
        left -= got;
    }
    mdaFinal(&context, digest);
    HeapFree(GetProcessHeap(), 0, buffer);
    return status;
}

}  // namespace

DWORD mdaGenerateFromFile(HANDLE file, uint8_t* digest) {
    if (!digest) return ERROR_INVALID_PARAMETER;
    std::memset(digest, 0, kDigestBytes);
    if (file == nullptr || file == INVALID_HANDLE_VALUE) return ERROR_BAD_ARGUMENTS;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return GetLastError();
    const ULONGLONG bytes = static_cast<ULONGLONG>(size.QuadPart);

    DWORD mappingError = ERROR_SUCCESS;
    if (bytes < kMappedBelow) {
        mappingError = DigestMapped(file, static_cast<DWORD>(bytes), digest);
        if (mappingError == ERROR_SUCCESS) return ERROR_SUCCESS;
    }
    const DWORD status = DigestRead(file, bytes, digest);
    // An empty file cannot be mapped and has nothing to read: it keeps the
    // mapping's refusal, so an empty package never passes its check.
    if (status == ERROR_SUCCESS && bytes == 0) return mappingError;
    return status;
}

DWORD mdaGenerateFromName(const char16_t* path, uint8_t* digest) {
    if (!digest) return ERROR_INVALID_PARAMETER;
    // Zero also when the open fails: no caller ever sees stale bytes.
    std::memset(digest, 0, kDigestBytes);
    if (!path) return ERROR_INVALID_PARAMETER;
    FileHandle file(CreateFileW(W(path), GENERIC_READ | FILE_WRITE_ATTRIBUTES, kOpenShare, nullptr, OPEN_EXISTING,
                                kOpenFlags, nullptr));
    if (!file) {
        DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED) return error;
        // A read-only file or share grants reading alone.
        file.Reset(CreateFileW(W(path), GENERIC_READ, kOpenShare, nullptr, OPEN_EXISTING, kOpenFlags, nullptr));
        if (!file) return GetLastError();
    }
    return mdaGenerateFromFile(file.Get(), digest);
}

}  // namespace kel
