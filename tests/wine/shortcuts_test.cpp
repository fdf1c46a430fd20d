// The desktop shortcut actions against Wine's real desktop folders (the
// prefix's; the test bed makes the user's desktop a real folder in place of
// the link into HOME that a new prefix has, as it is on Windows: nothing is
// deleted through a link).
// Every test uses shortcut names of its own and removes exactly those.
#include <shlobj.h>

#include "support/wine_test.h"

using namespace kelt;

namespace {

std::wstring Desktop(int csidl) {
    wchar_t folder[MAX_PATH] = L"";
    SHGetSpecialFolderPathW(nullptr, folder, csidl, TRUE);
    return folder;
}

// A shortcut name of this test, removed from both desktops at its end.
class OwnShortcut {
public:
    OwnShortcut() {
        static LONG counter = 0;
        wchar_t text[96];
        wsprintfW(text, L"keltest-%lu-%lu-%ld Console.lnk", GetCurrentProcessId(), GetTickCount(),
                  InterlockedIncrement(&counter));
        name_ = text;
    }
    ~OwnShortcut() {
        for (const std::wstring& path : {Shared(), User()}) {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    }
    const std::wstring& Name() const { return name_; }
    std::wstring Shared() const { return Desktop(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\" + name_; }
    std::wstring User() const { return Desktop(CSIDL_DESKTOPDIRECTORY) + L"\\" + name_; }

private:
    std::wstring name_;
};

TEST(CreateShortcut, CopiesThePreparedFileOntoTheSharedDesktop) {
    TempFolder prepared;
    OwnShortcut shortcut;
    ASSERT_TRUE(WriteBytes(prepared / shortcut.Name(), "prepared shortcut"));
    for (const std::wstring& folder : {prepared.Path(), prepared.Path() + L"\\", prepared.Path() + L"/"}) {
        ASSERT_TRUE(WriteBytes(shortcut.Shared(), "an older shortcut"));
        Session s;
        s.SetData(folder + L"|" + shortcut.Name() + L"|ignored");
        EXPECT_EQ(s.Call("kelCreateShortcutMsi"), 0u) << kelh::Utf8(folder);
        EXPECT_EQ(ReadBytes(shortcut.Shared()), "prepared shortcut") << kelh::Utf8(folder);
        EXPECT_TRUE(s.Logs().empty());
    }
}

TEST(CreateShortcut, TheSharedDesktopIsThePublicOneThatEveryProgramSees) {
    TempFolder prepared;
    OwnShortcut shortcut;
    ASSERT_TRUE(WriteBytes(prepared / shortcut.Name(), "prepared shortcut"));
    Session s;
    s.SetData(prepared.Path() + L"|" + shortcut.Name());
    ASSERT_EQ(s.Call("kelCreateShortcutMsi"), 0u);
    // The public profile's desktop on both kinds of Windows; 64-bit
    // Windows redirects no part of it, so the 64-bit desktop shows the copy
    // of this 32-bit program at the same path.
    wchar_t shared[MAX_PATH] = L"";
    ASSERT_GT(ExpandEnvironmentStringsW(L"%PUBLIC%\\Desktop", shared, MAX_PATH), 0u);
    EXPECT_EQ(ReadBytes(std::wstring(shared) + L"\\" + shortcut.Name()), "prepared shortcut");
    NativeFileSystem native;
    EXPECT_EQ(native.Active(), On64BitWindows());
    EXPECT_EQ(ReadBytes(std::wstring(shared) + L"\\" + shortcut.Name()), "prepared shortcut");
}

TEST(CreateShortcut, TooFewFieldsNameTheOldAction) {
    Session s;
    s.SetData(L"C:\\only one field");
    EXPECT_EQ(s.Call("kelCreateShortcutMsi"), 87u);
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"ParseParameters failed in kelCreateDesktopShortcutMsi");
}

TEST(CreateShortcut, AMissingPreparedFileIsLoggedAndReturned) {
    TempFolder prepared;
    OwnShortcut shortcut;
    Session s;
    s.SetData(prepared.Path() + L"\\|" + shortcut.Name());
    EXPECT_EQ(s.Call("kelCreateShortcutMsi"), 2u);
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"CopyFile '" + (prepared / shortcut.Name()) + L"' '" + shortcut.Shared() + L"' error 2");
    EXPECT_FALSE(FileExists(shortcut.Shared()));
}

TEST(DeleteShortcut, DeletesFromTheSharedDesktopOnly) {
    OwnShortcut shortcut;
    ASSERT_TRUE(WriteBytes(shortcut.Shared(), "x"));
    ASSERT_TRUE(WriteBytes(shortcut.User(), "x"));
    Session s;
    s.SetData(shortcut.Name());
    EXPECT_EQ(s.Call("kelDeleteShortcutMsi"), 0u);
    EXPECT_FALSE(FileExists(shortcut.Shared()));
    EXPECT_TRUE(FileExists(shortcut.User()));
    EXPECT_TRUE(s.Logs().empty());
}

TEST(DeleteShortcut, MissingGives2WithoutALogLine) {
    OwnShortcut shortcut;
    Session s;
    s.SetData(shortcut.Name());
    EXPECT_EQ(s.Call("kelDeleteShortcutMsi"), 2u);
    EXPECT_TRUE(s.Logs().empty());
}

TEST(DeleteShortcut, AReadOnlyShortcutStaysAndIsLogged) {
    OwnShortcut shortcut;
    ASSERT_TRUE(WriteBytes(shortcut.Shared(), "x"));
    SetFileAttributesW(shortcut.Shared().c_str(), FILE_ATTRIBUTE_READONLY);
    Session s;
    s.SetData(shortcut.Name());
    EXPECT_EQ(s.Call("kelDeleteShortcutMsi"), 5u);
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"DeleteFile '" + shortcut.Shared() + L"' error 5");
    EXPECT_TRUE(FileExists(shortcut.Shared()));
}

TEST(DeleteShortcut, ABarIsPartOfTheName) {
    OwnShortcut shortcut;
    std::wstring name = shortcut.Name() + L"|second";
    Session s;
    s.SetData(name);
    // No file name can hold "|": the system refuses the name itself.
    EXPECT_EQ(s.Call("kelDeleteShortcutMsi"), static_cast<UINT>(ERROR_INVALID_NAME));
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"DeleteFile '" + Desktop(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\" + name + L"' error 123");
}

TEST(RemoveOldShortcuts, ClearsBothDesktops) {
    OwnShortcut shortcut;
    ASSERT_TRUE(WriteBytes(shortcut.Shared(), "x"));
    ASSERT_TRUE(WriteBytes(shortcut.User(), "x"));
    Session s;
    s.SetData(shortcut.Name());
    EXPECT_EQ(s.Call("kelRemoveOldShortcutsMsi"), 0u);
    EXPECT_FALSE(FileExists(shortcut.Shared()));
    EXPECT_FALSE(FileExists(shortcut.User()));
    EXPECT_TRUE(s.Logs().empty());
}

TEST(RemoveOldShortcuts, TheUsersDesktopIsTheOneOfTheUsersProfile) {
    // The same folder for 32-bit and 64-bit programs on 64-bit Windows.
    OwnShortcut shortcut;
    wchar_t user[MAX_PATH] = L"";
    ASSERT_GT(ExpandEnvironmentStringsW(L"%USERPROFILE%\\Desktop", user, MAX_PATH), 0u);
    std::wstring path = std::wstring(user) + L"\\" + shortcut.Name();
    {
        NativeFileSystem native;
        ASSERT_TRUE(WriteBytes(path, "x"));
    }
    Session s;
    s.SetData(shortcut.Name());
    EXPECT_EQ(s.Call("kelRemoveOldShortcutsMsi"), 0u);
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(s.Logs().empty());
}

TEST(RemoveOldShortcuts, Returns0WhenADeletionFails) {
    OwnShortcut shortcut;
    ASSERT_TRUE(WriteBytes(shortcut.User(), "x"));
    SetFileAttributesW(shortcut.User().c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(WriteBytes(shortcut.Shared(), "x"));
    Session s;
    s.SetData(shortcut.Name());
    EXPECT_EQ(s.Call("kelRemoveOldShortcutsMsi"), 0u);
    // The user's read-only shortcut first, logged; the shared one still goes.
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"DeleteFile '" + shortcut.User() + L"' error 5");
    EXPECT_TRUE(FileExists(shortcut.User()));
    EXPECT_FALSE(FileExists(shortcut.Shared()));
}

TEST(RemoveOldShortcuts, NothingThereNothingLogged) {
    OwnShortcut shortcut;
    Session s;
    s.SetData(shortcut.Name());
    EXPECT_EQ(s.Call("kelRemoveOldShortcutsMsi"), 0u);
    EXPECT_TRUE(s.Logs().empty());
}

// A name that climbs out of any desktop folder into file of folder (on the
// same drive): more ".." than any desktop has folders stops at the root.
std::wstring ClimbingName(const TempFolder& folder, const std::wstring& file) {
    std::wstring name;
    for (int k = 0; k < 12; ++k) name += L"..\\";
    return name + folder.Path().substr(3) + L"\\" + file;
}

TEST(Shortcuts, ANameThatIsNoPlainFileNameIsRefusedByAllThree) {
    TempFolder own;
    OwnShortcut shortcut;
    const std::wstring victim = own / L"victim.lnk";
    const std::wstring names[] = {
        ClimbingName(own, L"victim.lnk"),
        L"../../../../../../../../../../../../" + own.Path().substr(3) + L"/victim.lnk",
        L"..", L".", L"...", shortcut.Name() + L".", shortcut.Name() + L" ",
    };
    for (const std::wstring& name : names) {
        ASSERT_TRUE(WriteBytes(victim, "the test's own file"));
        const std::vector<std::wstring> refused{L"Shortcut name '" + name + L"' refused"};
        for (const char* action : {"kelDeleteShortcutMsi", "kelRemoveOldShortcutsMsi"}) {
            Session s;
            s.SetData(name);
            EXPECT_EQ(s.Call(action), static_cast<UINT>(ERROR_INVALID_NAME)) << action << " " << kelh::Utf8(name);
            EXPECT_EQ(s.Logs(), refused) << action;
            EXPECT_EQ(ReadBytes(victim), "the test's own file") << action << " " << kelh::Utf8(name);
        }
        Session s;
        s.SetData(own.Path() + L"|" + name);
        EXPECT_EQ(s.Call("kelCreateShortcutMsi"), static_cast<UINT>(ERROR_INVALID_NAME)) << kelh::Utf8(name);
        EXPECT_EQ(s.Logs(), refused);
    }
}

TEST(CreateShortcut, ANameWithAParentStepWritesNothingBesideTheDesktop) {
    TempFolder own;
    OwnShortcut shortcut;
    // The prepared file one folder above the folder the package names, and
    // the place the copy would land: beside the shared desktop.
    const std::wstring prepared = own / L"prepared";
    ASSERT_TRUE(CreateDirectoryW(prepared.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(own / shortcut.Name(), "prepared shortcut"));
    const std::wstring besideDesktop = Desktop(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\..\\" + shortcut.Name();
    Session s;
    s.SetData(prepared + L"|..\\" + shortcut.Name());
    EXPECT_EQ(s.Call("kelCreateShortcutMsi"), static_cast<UINT>(ERROR_INVALID_NAME));
    EXPECT_FALSE(FileExists(besideDesktop));
    DeleteFileW(besideDesktop.c_str());
}

TEST(Shortcuts, LeaveNoHandleOpen) {
    TempFolder prepared;
    OwnShortcut shortcut;
    ASSERT_TRUE(WriteBytes(prepared / shortcut.Name(), "prepared"));
    auto all = [&](Session& s) {
        s.SetData(prepared.Path() + L"|" + shortcut.Name());
        s.Call("kelCreateShortcutMsi");
        s.SetData(shortcut.Name());
        s.Call("kelDeleteShortcutMsi");
        s.Call("kelRemoveOldShortcutsMsi");
    };
    EXPECT_EQ(InstallerHandlesLeftBy(all), 0);
    EXPECT_EQ(KernelHandlesLeftBy([&] {
                  Session s;
                  all(s);
              }),
              0);
}

}  // namespace
