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
    // Hands the handle over; dropping it would leak it.
    [[nodiscard]] H Release() {
        H h = h_;
        h_ = Traits::Invalid();
        return h;
    }
    // Closes the handle held, keeping the thread's last error: the caller
    // may still be about to read the error of the call that failed.
    void Reset(H h = Traits::Invalid()) {
        if (Traits::Valid(h_)) {
            const DWORD error = GetLastError();
            Traits::Close(h_);
            SetLastError(error);
        }
        h_ = h;
    }

private:
    H h_ = Traits::Invalid();
};

// A handle or pointer that is invalid as NULL (or 0), closed by CloseFn.
template <typename H, auto CloseFn>
struct NullInvalidTraits {
    static H Invalid() { return H{}; }
    static bool Valid(H h) { return h != H{}; }
    static void Close(H h) { CloseFn(h); }
};

// A kernel handle: NULL and INVALID_HANDLE_VALUE both mean none, and an
// empty owner holds the one its opening call gives on failure.
enum class EmptyHandle { Null, InvalidValue };
template <EmptyHandle Empty, auto CloseFn>
struct KernelObjectTraits {
    static HANDLE Invalid() { return Empty == EmptyHandle::Null ? nullptr : INVALID_HANDLE_VALUE; }
    static bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseFn(h); }
};

using MsiHandle = Owned<MSIHANDLE, NullInvalidTraits<MSIHANDLE, MsiCloseHandle>>;
using ScHandle = Owned<SC_HANDLE, NullInvalidTraits<SC_HANDLE, CloseServiceHandle>>;
// Processes, threads, mappings, tokens.
using KernelHandle = Owned<HANDLE, KernelObjectTraits<EmptyHandle::Null, CloseHandle>>;
using FileHandle = Owned<HANDLE, KernelObjectTraits<EmptyHandle::InvalidValue, CloseHandle>>;
using FindHandle = Owned<HANDLE, KernelObjectTraits<EmptyHandle::InvalidValue, FindClose>>;
using RegKey = Owned<HKEY, NullInvalidTraits<HKEY, RegCloseKey>>;
using ModuleHandle = Owned<HMODULE, NullInvalidTraits<HMODULE, FreeLibrary>>;
using MappedView = Owned<LPVOID, NullInvalidTraits<LPVOID, UnmapViewOfFile>>;
// Memory the system allocated with LocalAlloc (security descriptors, access lists).
template <typename P>
using LocalMemory = Owned<P, NullInvalidTraits<P, LocalFree>>;
// Memory the system allocated with GlobalAlloc (WinINet's option texts).
template <typename P>
using GlobalMemory = Owned<P, NullInvalidTraits<P, GlobalFree>>;

}  // namespace kel
