// RAII owners for the handles the actions open, so that every return path
// closes what the call opened.
#pragma once

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

namespace kel {

template <typename H, typename Traits>
class Owned {
public:
    Owned() = default;
    explicit Owned(H h) : h_(h) {}
    ~Owned() { Reset(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : h_(other.Release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    H Get() const { return h_; }
    explicit operator bool() const { return Traits::Valid(h_); }
    H* Out() {
        Reset();
        return &h_;
    }
    H Release() {
        H h = h_;
        h_ = Traits::Invalid();
        return h;
    }
    void Reset(H h = Traits::Invalid()) {
        if (Traits::Valid(h_)) Traits::Close(h_);
        h_ = h;
    }

private:
    H h_ = Traits::Invalid();
};

struct MsiTraits {
    static MSIHANDLE Invalid() { return 0; }
    static bool Valid(MSIHANDLE h) { return h != 0; }
    static void Close(MSIHANDLE h) { MsiCloseHandle(h); }
};
struct ScTraits {
    static SC_HANDLE Invalid() { return nullptr; }
    static bool Valid(SC_HANDLE h) { return h != nullptr; }
    static void Close(SC_HANDLE h) { CloseServiceHandle(h); }
};
// A kernel handle that is invalid as NULL (processes, threads, mappings, tokens).
struct KernelTraits {
    static HANDLE Invalid() { return nullptr; }
    static bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseHandle(h); }
};
// A file handle, invalid as INVALID_HANDLE_VALUE.
struct FileTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseHandle(h); }
};
struct FindTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static void Close(HANDLE h) { FindClose(h); }
};
struct RegTraits {
    static HKEY Invalid() { return nullptr; }
    static bool Valid(HKEY h) { return h != nullptr; }
    static void Close(HKEY h) { RegCloseKey(h); }
};
struct ModuleTraits {
    static HMODULE Invalid() { return nullptr; }
    static bool Valid(HMODULE h) { return h != nullptr; }
    static void Close(HMODULE h) { FreeLibrary(h); }
};
struct ViewTraits {
    static LPVOID Invalid() { return nullptr; }
    static bool Valid(LPVOID p) { return p != nullptr; }
    static void Close(LPVOID p) { UnmapViewOfFile(p); }
};

using MsiHandle = Owned<MSIHANDLE, MsiTraits>;
using ScHandle = Owned<SC_HANDLE, ScTraits>;
using KernelHandle = Owned<HANDLE, KernelTraits>;
using FileHandle = Owned<HANDLE, FileTraits>;
using FindHandle = Owned<HANDLE, FindTraits>;
using RegKey = Owned<HKEY, RegTraits>;
using ModuleHandle = Owned<HMODULE, ModuleTraits>;
using MappedView = Owned<LPVOID, ViewTraits>;

}  // namespace kel
