// The disk space check against Wine's real drives (C: is the prefix's
// drive, Z: the machine's root); short disks are shown in the core tests
// and, on a small drive of its own, in the package test.
#include <cwctype>

#include "support/wine_test.h"

using namespace kelt;

namespace {

const wchar_t* const kFolderProperties[] = {L"APPDIR", L"Pellary_DIR", L"MIRROR_RUN", L"MIRROR_MIRROR_DIR",
                                            L"MIRROR_LOGS_DIR", L"MIRROR_DISTRIB_DIR", L"MIRROR_PACKAGES_DIR",
                                            L"MIRROR_INSTALL_DIR", L"KelInst_DIR"};

wchar_t MissingDrive() {
    wchar_t drives[1024] = {};
    GetLogicalDriveStringsW(1024, drives);
    for (wchar_t letter = L'Y'; letter > L'D'; --letter) {
        bool listed = false;
        for (const wchar_t* root = drives; *root; root += wcslen(root) + 1) {
            if (towupper(root[0]) == letter) listed = true;
        }
        if (!listed) return letter;
    }
    return 0;
}

void SetFolders(Session& s, const std::vector<std::wstring>& folders) {
    for (size_t k = 0; k < folders.size(); ++k) s.Set(kFolderProperties[k], folders[k]);
    s.Set(L"STR_UNIT_GB", L"GB");
    s.Set(L"STR_UNIT_MB", L"MB");
    s.Set(L"STR_UNIT_KB", L"KB");
    s.Set(L"STR_UNIT_B", L"B");
}

bool HasRoom(const wchar_t* root, unsigned long long bytes) {
    ULARGE_INTEGER available;
    return GetDiskFreeSpaceExW(root, &available, nullptr, nullptr) && available.QuadPart >= bytes;
}

TEST(CheckDiskSpace, RealDrivesWithRoomGiveAnEmptyVerdict) {
    ASSERT_TRUE(HasRoom(L"C:\\", 1ull << 30));
    ASSERT_TRUE(HasRoom(L"Z:\\", 1ull << 30));
    Session s;
    s.Set(L"CheckSpaceResult", L"[STR_NO_DISK_SPACE]");
    SetFolders(s, {L"C:\\Program Files\\Kel\\", L"c:\\ProgramData\\Kel\\", L"Z:\\tmp\\ulvKelMirror.exe",
                   L"z:\\mirror", L"C:\\logs", L"C:\\distrib", L"Z:\\packages", L"C:\\install", L"C:\\inst"});
    EXPECT_EQ(s.Call("kelCheckDiskSpaceMsi"), 0u);
    EXPECT_EQ(s.Get(L"CheckSpaceResult"), L"");
    EXPECT_TRUE(s.Logs().empty());
}

TEST(CheckDiskSpace, AMissingDriveIsLoggedOnceAndCountsAsNotShort) {
    wchar_t missing = MissingDrive();
    ASSERT_NE(missing, 0);
    std::wstring upper(1, missing), lower(1, static_cast<wchar_t>(towlower(missing)));
    Session s;
    // The mirror program's folder lies at the drive's root; the two
    // spellings of the letter are one disk.
    SetFolders(s, {lower + L":\\app", L"C:\\data", upper + L":\\ulvKelMirror.exe", upper + L":\\mirror", L"",
                   L"", L"", L"", L""});
    EXPECT_EQ(s.Call("kelCheckDiskSpaceMsi"), 0u);
    EXPECT_EQ(s.Get(L"CheckSpaceResult"), L"");
    std::vector<std::wstring> logs = s.Logs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0], L"GetDiskFreeSpaceEx " + lower + L":\\ error 3");
    // The empty folders share one empty root, which the system cannot measure either.
    EXPECT_EQ(logs[1].rfind(L"GetDiskFreeSpaceEx  error ", 0), 0u) << kelh::Utf8(logs[1]);
}

TEST(CheckDiskSpace, LeavesNoHandleOpen) {
    auto run = [](Session& s) {
        SetFolders(s, {L"C:\\a", L"Z:\\b", L"C:\\c.exe", L"", L"", L"", L"", L"", L""});
        s.Call("kelCheckDiskSpaceMsi");
    };
    EXPECT_EQ(InstallerHandlesLeftBy(run), 0);
    Session s;
    EXPECT_EQ(KernelHandlesLeftBy([&] { run(s); }), 0);
}

}  // namespace
