// The leak checks of the whole suite rest on the harness's kernel handle
// count: it must see every kind of handle an action can leave open, once per
// handle, and must not lose handles that lie behind a hole in the table.
#include "support/wine_test.h"

namespace kelt {
namespace {

struct LeakCase {
    const char* kind;
    std::function<HANDLE(const TempFolder&)> open;
    std::function<void(HANDLE)> close;
};

HANDLE OpenEvent(const TempFolder&) { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

HANDLE OpenFile(const TempFolder& folder) {
    HANDLE file = CreateFileW((folder / L"held.txt").c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

HANDLE OpenKey(const TempFolder&) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    return reinterpret_cast<HANDLE>(key);
}

HANDLE OpenControlKey(const TempFolder&) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    return reinterpret_cast<HANDLE>(key);
}

HANDLE DuplicateSelf(const TempFolder&) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &copy, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    return copy;
}

void CloseKernel(HANDLE h) { CloseHandle(h); }
void CloseKey(HANDLE h) { RegCloseKey(reinterpret_cast<HKEY>(h)); }

const LeakCase kLeakCases[] = {
    {"event", OpenEvent, CloseKernel},
    {"file", OpenFile, CloseKernel},
    {"registry key", OpenKey, CloseKey},
    // Below the key Wine keeps its display devices' keys in, but not one of them.
    {"registry key beside the display devices' keys", OpenControlKey, CloseKey},
    {"duplicated process handle", DuplicateSelf, CloseKernel},
};

TEST(HandleCount, EachHandleLeftOpenCountsOncePerRoundAndAClosedOneNotAtAll) {
    constexpr int kRounds = 5;
    for (const LeakCase& c : kLeakCases) {
        SCOPED_TRACE(c.kind);
        TempFolder folder;
        std::vector<HANDLE> held;
        long leaked = KernelHandlesLeftBy([&] {
            HANDLE h = c.open(folder);
            ASSERT_NE(h, nullptr);
            held.push_back(h);
        }, kRounds);
        EXPECT_EQ(leaked, kRounds);
        for (HANDLE h : held) c.close(h);

        long closed = KernelHandlesLeftBy([&] {
            HANDLE h = c.open(folder);
            ASSERT_NE(h, nullptr);
            c.close(h);
        }, kRounds);
        EXPECT_EQ(closed, 0);
    }
}

TEST(HandleCount, SeesAHandleBehindAHoleOfThousandsOfClosedOnes) {
    constexpr int kHole = 2999;
    ULONG before = kelh::KernelHandleCount();
    std::vector<HANDLE> events;
    for (int k = 0; k <= kHole; ++k) {
        HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(e, nullptr);
        events.push_back(e);
    }
    EXPECT_EQ(kelh::KernelHandleCount(), before + kHole + 1);
    for (int k = 0; k < kHole; ++k) CloseHandle(events[static_cast<size_t>(k)]);
    EXPECT_EQ(kelh::KernelHandleCount(), before + 1);
    CloseHandle(events.back());
    EXPECT_EQ(kelh::KernelHandleCount(), before);
}

// Wine's window system keeps its display devices' keys open below
// DeviceClasses and, in a 32-bit prefix, opens a new set whenever another
// process renewed them: the count leaves them out, so that a program run by
// an action does not pass for a leak of it. Windows has no such keys open.
TEST(HandleCount, LeavesOutOnlyTheDisplayDevicesKeys) {
    const ULONG before = kelh::KernelHandleCount();
    HKEY classes = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\DeviceClasses", 0, KEY_READ,
                            &classes),
              ERROR_SUCCESS);
    // The key itself counts; a key below it does not.
    EXPECT_EQ(kelh::KernelHandleCount(), before + 1);
    HKEY device = nullptr;
    wchar_t name[256];
    DWORD chars = 256;
    if (RegEnumKeyExW(classes, 0, name, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        RegOpenKeyExW(classes, name, 0, KEY_READ, &device) == ERROR_SUCCESS) {
        EXPECT_EQ(kelh::KernelHandleCount(), before + 1);
        RegCloseKey(device);
    } else {
        ADD_FAILURE() << "no device class below DeviceClasses to open";
    }
    RegCloseKey(classes);
    EXPECT_EQ(kelh::KernelHandleCount(), before);
}

}  // namespace
}  // namespace kelt
