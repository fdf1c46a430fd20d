// A file the DLL puts in another's place keeps the other's protection (its
// owner and access list), as an overwrite keeps it: Setup.ini, mirror.ini,
// a renewed file, a copy over a file. A move on one volume keeps the moved
// file's own, as MoveFileExW does; a new file where none stood inherits.
// Wine keeps no access lists: its picture of one is the Unix mode, set here
// with chmod on the Linux file and read back by the system's calls.
#include <aclapi.h>
#include <sddl.h>

#include "support/file_tree.h"
#include "support/wine_test.h"

using namespace kelt;

namespace {

using Paths = std::vector<std::wstring>;

// The owner and access list of a file as the system shows them.
std::wstring Protection(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"(no file)";
    const SECURITY_INFORMATION kinds = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring out = L"(unreadable)";
    if (GetSecurityInfo(file, SE_FILE_OBJECT, kinds, nullptr, nullptr, nullptr, nullptr, &descriptor) == 0) {
        wchar_t* text = nullptr;
        if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, kinds, &text, nullptr)) {
            out = text;
            LocalFree(text);
        }
        LocalFree(descriptor);
    }
    CloseHandle(file);
    return out;
}

// Gives a file a protection of its own: on Windows a protected list, under
// Wine the mode bits that are its picture of one.
bool Protect(const std::wstring& path, const wchar_t* list, const char* mode) {
    if (OnWine()) return SetUnixMode(path, mode);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(list, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    const DWORD error = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return error == 0;
}

// An administrator's "only the system and administrators": mode 600.
constexpr wchar_t kOnlyAdmins[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";
// The moved file's own, which lets everyone read: mode 604.
constexpr wchar_t kSourcesOwn[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;WD)";

enum class Kept { Replaced, Source, Inherited };

TEST(KeptProtection, AFilePutInPlaceKeepsTheProtectionOfTheFileItReplaces) {
    TempFolder t, away(AnotherVolume());
    const std::wstring f = t.Path() + L"\\";
    const std::wstring source = f + L"source.txt";
    struct Case {
        const char* action;
        std::wstring data;
        std::wstring file;  // the file put in place
        bool stands;        // a file stands there first, protected
        Kept kept;
        // Wine's mode afterwards: it reads 600 as the owner's full access, and
        // writes that list back as 770 (the owner's grant also goes to the
        // group; others get nothing). 644 is its picture of what a new file
        // inherits, left as it is where the lists are the same.
        const char* wineMode;
        std::wstring from = {};  // the file moved (its protection is kept), when not source.txt
    };
    const std::wstring mirror = L"|" + t.Path() + L"|ProxyCern|proxy|3128|No|u|p|r|l|d";
    std::vector<Case> cases = {
        {"kelCreateSetupIni", f + L"|u|s|m|l|d|p|i|Mode", f + L"Setup.ini", true, Kept::Replaced, "770"},
        {"kelCreateMirrorIniMsi", f + L"template.ini" + mirror, f + L"mirror.ini", true, Kept::Replaced, "770"},
        // Without a template, the file there is renewed.
        {"kelCreateMirrorIniMsi", f + L"missing.ini" + mirror, f + L"mirror.ini", true, Kept::Replaced, "770"},
        {"kelCopyFile", source + L"|" + f + L"copy.txt", f + L"copy.txt", true, Kept::Replaced, "770"},
        {"kelMoveFile", source + L"|" + f + L"moved.txt", f + L"moved.txt", true, Kept::Source, "604"},
        {"kelCopyFile", source + L"|" + f + L"new.txt", f + L"new.txt", false, Kept::Inherited, "644"},
        {"kelCreateSetupIni", f + L"|u|s|m|l|d|p|i|Mode", f + L"Setup.ini", false, Kept::Inherited, "644"},
    };
    // To another volume a move copies, as CopyFileW does: what it replaces keeps its protection.
    const std::wstring distant = away / L"source.txt";
    if (!away.Path().empty()) {
        cases.push_back(
            {"kelMoveFile", distant + L"|" + f + L"far.txt", f + L"far.txt", true, Kept::Replaced, "770", distant});
    }
    for (const Case& c : cases) {
        const std::wstring from = c.from.empty() ? source : c.from;
        ASSERT_TRUE(MakeTree(t.Path(), {L"template.ini", L"inherits.txt"}));
        ASSERT_TRUE(WriteBytes(from, "source"));
        ASSERT_TRUE(Protect(from, kSourcesOwn, "604"));
        if (c.stands) {
            ASSERT_TRUE(WriteBytes(c.file, "old"));
            ASSERT_TRUE(Protect(c.file, kOnlyAdmins, "600"));
        }
        const std::wstring expected = c.kept == Kept::Replaced ? Protection(c.file)
                                      : c.kept == Kept::Source ? Protection(from)
                                                               : Protection(f + L"inherits.txt");
        Session s;
        s.SetData(c.data);
        EXPECT_EQ(s.Call(c.action), 0u) << c.action << " " << kelh::Utf8(c.file);
        EXPECT_EQ(s.Logs(), Paths{}) << c.action << " " << kelh::Utf8(c.file);
        EXPECT_NE(ReadBytes(c.file), "old") << c.action << " " << kelh::Utf8(c.file);
        EXPECT_EQ(Protection(c.file), expected) << c.action << " " << kelh::Utf8(c.file);
        if (OnWine()) {
            EXPECT_EQ(UnixMode(c.file), c.wineMode) << c.action << " " << kelh::Utf8(c.file);
        }
        DeleteFileW(c.file.c_str());
    }
}

}  // namespace
