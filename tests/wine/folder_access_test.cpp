// Folder grants against Wine's security functions. Wine keeps no file
// access lists (SetNamedSecurityInfoW succeeds, a read-back shows the old
// entries), so the tests read back what it keeps, check each call's result
// and log line, and read the merged list itself from SetEntriesInAclW.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

#include "support/file_tree.h"
#include "support/wine_test.h"
#include "system/folder_access.h"
#include "text/wide.h"

using namespace kelt;

namespace {


struct Ace {
    BYTE type, flags;
    DWORD mask;
    std::wstring sid;
    bool operator==(const Ace& o) const { return type == o.type && flags == o.flags && mask == o.mask && sid == o.sid; }
};

std::vector<Ace> AcesOf(PACL list) {
    std::vector<Ace> aces;
    for (DWORD k = 0; list && k < list->AceCount; ++k) {
        void* raw = nullptr;
        if (!GetAce(list, k, &raw)) break;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        LPWSTR text = nullptr;
        ConvertSidToStringSidW(&allowed->SidStart, &text);
        aces.push_back({allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask, text ? text : L"?"});
        LocalFree(text);
    }
    return aces;
}

// The folder's access list as the system reads it back.
std::vector<Ace> FolderAces(const std::wstring& folder, DWORD* error = nullptr) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD r = GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &list, nullptr, &descriptor);
    if (error) *error = r;
    std::vector<Ace> aces = r == ERROR_SUCCESS ? AcesOf(list) : std::vector<Ace>{};
    LocalFree(descriptor);
    return aces;
}

const BYTE kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// After a grant: every entry the folder had is still there, and on Windows
// the grant's own entry is there too.
void ExpectGranted(const std::wstring& folder, const std::vector<Ace>& before, const std::wstring& sid, DWORD mask) {
    std::vector<Ace> after = FolderAces(folder);
    for (const Ace& old : before) {
        EXPECT_NE(std::find(after.begin(), after.end(), old), after.end()) << "lost entry of " << kelh::Utf8(old.sid);
    }
    // Wine keeps no access lists on files: its read-back shows the old entries only.
    Ace grant{ACCESS_ALLOWED_ACE_TYPE, kInherit, mask, sid};
    EXPECT_EQ(std::find(after.begin(), after.end(), grant) != after.end(), !OnWine()) << kelh::Utf8(folder);
}

TEST(GrantFolderAccess, TheMergedListHoldsOneInheritableAllowEntryForTheTrustee) {
    const struct {
        std::wstring account;
        DWORD mask;
        std::wstring sid;
    } cases[] = {
        {L"NT AUTHORITY\\SYSTEM", GENERIC_ALL, L"S-1-5-18"},
        {L"nt authority\\system", GENERIC_ALL, L"S-1-5-18"},
        {L"NT AUTHORITY\\LOCAL SERVICE", GENERIC_READ, L"S-1-5-19"},
        {L"Nt Authority\\Network Service", GENERIC_ALL, L"S-1-5-20"},
        {L"Administrators", GENERIC_READ, L"S-1-5-32-544"},
    };
    const Ace existing{ACCESS_ALLOWED_ACE_TYPE, kInherit, 0x1200a9, L"S-1-1-0"};
    for (const auto& c : cases) {
        kel::PreparedGrant grant;
        ASSERT_EQ(kel::PrepareGrant(kel::U(c.account.c_str()), c.mask, grant), 0u);
        EXPECT_EQ(grant.entry.Trustee.TrusteeForm, c.sid == L"S-1-5-32-544" ? TRUSTEE_IS_NAME : TRUSTEE_IS_SID);

        // An old list with one entry for everyone: it stays, the grant joins it.
        PACL old = nullptr;
        EXPLICIT_ACCESS_W everyone = {};
        BuildExplicitAccessWithNameW(&everyone, const_cast<LPWSTR>(L"Everyone"), 0x1200a9, GRANT_ACCESS, kInherit);
        ASSERT_EQ(SetEntriesInAclW(1, &everyone, nullptr, &old), 0u);
        PACL merged = nullptr;
        ASSERT_EQ(SetEntriesInAclW(1, &grant.entry, old, &merged), 0u);
        std::vector<Ace> aces = AcesOf(merged);
        LocalFree(merged);
        LocalFree(old);
        EXPECT_NE(std::find(aces.begin(), aces.end(), existing), aces.end());
        Ace expected{ACCESS_ALLOWED_ACE_TYPE, kInherit, c.mask, c.sid};
        EXPECT_NE(std::find(aces.begin(), aces.end(), expected), aces.end()) << kelh::Utf8(c.account);
        EXPECT_EQ(aces.size(), 2u);
    }
}

TEST(GrantFolderAccess, GrantsAnExistingFolderWithoutALogLine) {
    TempFolder temp;
    std::vector<Ace> before = FolderAces(temp.Path());
    Session s;
    DWORD r = 1;
    s.Capture([&] {
        r = kel::GrantFolderAccess(u"NT AUTHORITY\\SYSTEM", s.Handle(), kel::U(temp.Path().c_str()), kel::kGenericAll);
    });
    EXPECT_EQ(r, 0u);
    EXPECT_TRUE(s.Logs().empty());
    ExpectGranted(temp.Path(), before, L"S-1-5-18", GENERIC_ALL);
}

TEST(GrantFolderAccess, EachFailingStepLogsItsLineAndReturnsItsCode) {
    TempFolder temp;
    std::wstring missing = temp / L"missing";
    Session s;
    DWORD r = 0;
    s.Capture([&] {
        r = kel::GrantFolderAccess(u"NT AUTHORITY\\SYSTEM", s.Handle(), kel::U(missing.c_str()), kel::kGenericAll);
    });
    EXPECT_EQ(r, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"GetNamedSecurityInfo " + missing + L" error 2");

    std::vector<Ace> before = FolderAces(temp.Path());
    s.ClearMessages();
    s.Capture([&] {
        r = kel::GrantFolderAccess(u"KELTEST\\nobody", s.Handle(), kel::U(temp.Path().c_str()), kel::kGenericRead);
    });
    EXPECT_EQ(r, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"SetEntriesInAcl KELTEST\\nobody, 2147483648 error 87");
    EXPECT_EQ(FolderAces(temp.Path()), before);
}

TEST(SetPermissions, TooFewFieldsTouchNoFolder) {
    TempFolder temp;
    Session s;
    s.SetData(L"NT AUTHORITY\\SYSTEM|" + temp / L"a|b|c|d|e|f");
    EXPECT_EQ(s.Call("kelSetPermissionsMsi"), 87u);
    ASSERT_EQ(s.Logs().size(), 1u);
    EXPECT_EQ(s.Logs()[0], L"ParseParameters failed in kelSetPermissionsMsi");
}

TEST(SetPermissions, GrantsTheFoldersNotBelowTheFirstAndReadOnTheLast) {
    TempFolder temp;
    std::wstring app = temp / L"App", data = temp / L"Data", logs = temp / L"Logs";
    for (const std::wstring& f : {app, data, logs}) ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr));
    std::vector<Ace> beforeApp = FolderAces(app), beforeData = FolderAces(data), beforeLogs = FolderAces(logs);
    Session s;
    // Folder 3 lies below folder 2 (other case, trailing separator); folder 8
    // lies below it too and still gets read access; a ninth field is ignored.
    s.SetData(L"nt authority\\system|" + app + L"\\|" + app + L"\\SUB|" + data + L"/|" + logs + L"|" + app + L"|" +
              app + L"|" + app + L"|ignored");
    EXPECT_EQ(s.Call("kelSetPermissionsMsi"), 0u);
    EXPECT_TRUE(s.Logs().empty());
    ExpectGranted(app, beforeApp, L"S-1-5-18", GENERIC_ALL);
    ExpectGranted(data, beforeData, L"S-1-5-18", GENERIC_ALL);
    ExpectGranted(logs, beforeLogs, L"S-1-5-18", GENERIC_ALL);
}

TEST(SetPermissions, TheLogShowsWhichFoldersWereGrantedInOrder) {
    // Folders that do not exist make every attempted grant visible in the log.
    TempFolder temp;
    std::wstring first = temp / L"App", below = temp / L"app\\data", sibling = temp / L"AppData";
    std::wstring other = temp / L"Other", last = temp / L"App\\Web";
    Session s;
    s.SetData(L"NT AUTHORITY\\SYSTEM|" + first + L"/|" + below + L"|" + other + L"\\|" + sibling + L"|" + temp.Path() +
              L"|" + other + L"2|" + last + L"\\");
    EXPECT_EQ(s.Call("kelSetPermissionsMsi"), 0u);
    // Folders 3 and 5 lie below folder 2; folder 6 exists and is granted
    // silently. A missing folder gives 2, a missing parent 3.
    std::vector<std::wstring> expected = {
        L"GetNamedSecurityInfo " + first + L" error 2",
        L"GetNamedSecurityInfo " + other + L" error 2",
        L"GetNamedSecurityInfo " + other + L"2 error 2",
        L"GetNamedSecurityInfo " + last + L" error 3",
    };
    EXPECT_EQ(s.Logs(), expected);
}

TEST(SetPermissions, AnUnresolvableAccountShowsEachGrantsMask) {
    TempFolder temp, elsewhere;
    Session s;
    s.SetData(L"KELTEST\\nobody|" + temp.Path() + L"|" + temp.Path() + L"\\x|" + elsewhere.Path() + L"|" + temp.Path() + L"|" +
              temp.Path() + L"|" + temp.Path() + L"|" + temp.Path());
    EXPECT_EQ(s.Call("kelSetPermissionsMsi"), 0u);
    std::vector<std::wstring> expected = {
        L"SetEntriesInAcl KELTEST\\nobody, 268435456 error 87",
        L"SetEntriesInAcl KELTEST\\nobody, 268435456 error 87",
        L"SetEntriesInAcl KELTEST\\nobody, 2147483648 error 87",
    };
    EXPECT_EQ(s.Logs(), expected);
}

TEST(SetPermissions, AnEmptyFirstFolderIsRefusedAndTheMiddleOnesGetTheirOwn) {
    TempFolder temp;
    Session s;
    s.SetData(L"NT AUTHORITY\\SYSTEM||" + temp / L"a|" + temp / L"b|" + temp / L"c|" + temp / L"d|" + temp / L"e|" +
              temp.Path());
    EXPECT_EQ(s.Call("kelSetPermissionsMsi"), 0u);
    // Nothing is granted on the empty folder, so nothing inherits from it.
    std::vector<std::wstring> expected = {L"GrantFolderAccess '' refused"};
    for (const wchar_t* name : {L"a", L"b", L"c", L"d", L"e"}) {
        expected.push_back(L"GetNamedSecurityInfo " + temp / name + L" error 2");
    }
    EXPECT_EQ(s.Logs(), expected);
}

// A grant on a root would open the whole drive or share to the account, one
// on a drive-relative or relative folder would land on the current folder:
// each is refused with one line and the other folders are granted on their
// own. The drive is a letter mapped onto the test's folder.
TEST(SetPermissions, RefusesRootsAndFoldersThatAreNotAbsolute) {
    TempFolder temp;
    ASSERT_TRUE(MakeTree(temp / L"drive", {L"App\\", L"Data\\"}));
    ASSERT_TRUE(MakeTree(temp.Path(), {L"App\\", L"Data\\"}));
    DriveOnFolder drive(L'R', temp / L"drive");
    ASSERT_TRUE(drive.Ready()) << "the test's drive could not be mapped; nothing was tried";
    const std::wstring other = temp / L"other-missing";
    // The folders that are granted lie outside the mapped one: a folder
    // below a mapped drive is refused as below a link (its final path is the
    // test's folder, as Windows reports a substituted drive), and Wine names
    // the mapped folder's own entries by either path, by the age of its drive table.
    const std::wstring app = temp / L"App", data = temp / L"Data";
    struct Case {
        std::wstring first, last;  // folders 2 and 8
        std::wstring refused;      // as logged; empty when nothing is refused
    } cases[] = {
        {L"R:\\", data, L"R:\\"},
        {L"R:/", data, L"R:/"},
        {L"R:", data, L"R:"},
        {L"R:App\\", data, L"R:App"},
        {L"App", data, L"App"},
        {L"\\App\\", data, L"\\App"},
        {L"\\\\kelserver\\share\\", data, L"\\\\kelserver\\share\\"},
        {L"\\\\kelserver\\share", data, L"\\\\kelserver\\share"},
        {L"R:\\App\\..\\", data, L"R:\\App\\..\\"},
        // The system's own resolution of trailing dots reaches the root too.
        {L"R:\\...", data, L"R:\\..."},
        {L"\\\\?\\R:\\", data, L"\\\\?\\R:\\"},
        {L"\\\\?\\GLOBALROOT\\??\\R:\\Data", data, L"\\\\?\\GLOBALROOT\\??\\R:\\Data"},
        // Folder 8 at a root loses its read grant; folder 2 below the root keeps its own.
        {app + L"\\", L"R:\\", L"R:\\"},
        {app + L"\\", data + L"\\", L""},
    };
    for (const Case& c : cases) {
        Session s;
        s.SetData(L"NT AUTHORITY\\SYSTEM|" + c.first + L"|R:\\missing3|" + app + L"|" + other + L"|R:\\missing6|" + data + L"\\|" +
                  c.last);
        EXPECT_EQ(s.Call("kelSetPermissionsMsi"), 0u);
        std::vector<std::wstring> expected;
        bool firstRefused = c.refused.size() > 0 && c.last != c.refused;
        if (firstRefused) expected.push_back(L"GrantFolderAccess '" + c.refused + L"' refused");
        // "R:\App" (folder 4) lies below an "R:\App" folder 2 and inherits its grant.
        expected.push_back(L"GetNamedSecurityInfo R:\\missing3 error 2");
        expected.push_back(L"GetNamedSecurityInfo " + other + L" error 2");
        expected.push_back(L"GetNamedSecurityInfo R:\\missing6 error 2");
        if (!firstRefused && !c.refused.empty()) expected.push_back(L"GrantFolderAccess '" + c.refused + L"' refused");
        EXPECT_EQ(s.Logs(), expected) << kelh::Utf8(c.first) << " " << kelh::Utf8(c.last);
    }
    // The database test's grant on its installation folder follows the same rule.
    for (const wchar_t* folder : {L"R:", L"R:\\", L"", L"App"}) {
        Session s;
        DWORD r = 0;
        std::wstring text = folder;
        s.Capture([&] {
            r = kel::GrantFolderAccess(u"NT AUTHORITY\\SYSTEM", s.Handle(), kel::U(text.c_str()), kel::kGenericAll);
        });
        EXPECT_EQ(r, static_cast<DWORD>(ERROR_BAD_PATHNAME)) << kelh::Utf8(text);
        EXPECT_EQ(s.Logs(), std::vector<std::wstring>{L"GrantFolderAccess '" + text + L"' refused"});
    }
}

TEST(SetPermissions, LeavesNoHandleBehind) {
    TempFolder temp, elsewhere;
    std::wstring data = L"NT AUTHORITY\\SYSTEM|" + temp.Path() + L"|" + elsewhere.Path() + L"|" + temp / L"x|" + temp.Path() + L"|" +
                        temp.Path() + L"|" + temp.Path() + L"|" + temp.Path();
    EXPECT_EQ(InstallerHandlesLeftBy([&](Session& s) {
                  s.SetData(data);
                  s.Call("kelSetPermissionsMsi");
              }),
              0);
    Session s;
    s.SetData(data);
    EXPECT_EQ(KernelHandlesLeftBy([&] { s.Call("kelSetPermissionsMsi"); }), 0);
}

}  // namespace

namespace {

// A folder given to a grant that is a link, or lies below one, is refused
// with one log line; the folder the link points to keeps its access (under
// Wine, which stores no access lists, its Unix mode bits).
TEST(SetPermissions, RefusesAFolderThatIsALinkOrLiesBelowOne) {
    enum class Via { FirstFolder, ReadFolder, GrantFolderAccess };
    const struct {
        const char* name;
        Via via;
        std::wstring given;  // below the test's folder; "link" points to "target"
    } cases[] = {
        {"the first folder is a link", Via::FirstFolder, L"link"},
        {"the first folder lies below a link", Via::FirstFolder, L"link\\inner"},
        {"the read folder is a link", Via::ReadFolder, L"link"},
        {"the database test's grant on a link", Via::GrantFolderAccess, L"link"},
        {"the database test's grant below a link", Via::GrantFolderAccess, L"link\\inner"},
    };
    for (const auto& c : cases) {
        TempFolder t;
        ASSERT_TRUE(CreateDirectoryW((t / L"target").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((t / L"target\\inner").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((t / L"own").c_str(), nullptr));
        ASSERT_TRUE(MakeSymbolicLink(t / L"target", t / L"link"));
        const std::wstring target = t / (c.given == L"link" ? L"target" : L"target\\inner");
        if (OnWine()) ASSERT_TRUE(SetUnixMode(target, "700"));
        const std::vector<Ace> before = FolderAces(target);
        const std::wstring given = t / c.given;
        Session s;
        if (c.via == Via::GrantFolderAccess) {
            DWORD r = 0;
            s.Capture([&] { r = kel::GrantFolderAccess(u"NT AUTHORITY\\SYSTEM", s.Handle(), kel::U(given.c_str()),
                                                       kel::kGenericAll); });
            EXPECT_EQ(r, static_cast<DWORD>(ERROR_BAD_PATHNAME)) << c.name;
        } else {
            const std::wstring own = t / L"own";
            const std::wstring first = c.via == Via::FirstFolder ? given : own;
            const std::wstring last = c.via == Via::ReadFolder ? given : own;
            s.SetData(L"NT AUTHORITY\\SYSTEM|" + first + L"|" + first + L"|" + first + L"|" + first + L"|" + first +
                      L"|" + first + L"|" + last);
            EXPECT_EQ(s.Call("kelSetPermissionsMsi"), 0u) << c.name;
        }
        const std::wstring refused = L"GrantFolderAccess '" + given + L"' refused";
        EXPECT_EQ(s.Logs(), std::vector<std::wstring>{refused}) << c.name;
        EXPECT_EQ(FolderAces(target), before) << c.name;
        if (OnWine()) EXPECT_EQ(UnixMode(target), "700") << c.name;
        RemoveSymbolicLink(t / L"link");
    }
}

}  // namespace

namespace {

// Whether the grant reached the folder: on Windows its entry is in the list,
// under Wine (no access lists) its Unix mode bits moved from "700".
bool Granted(const std::wstring& folder, const std::vector<Ace>& before) {
    return OnWine() ? UnixMode(folder) != "700" : FolderAces(folder) != before;
}

}  // namespace

// A second process swaps the folder for a link to a folder outside and back
// while the grants run (a folder a user made in a shared place before the
// installation): the list is read and written on the folder opened, so the
// folder outside never gets the grant, and the folder itself does whenever
// it was found in its place. (In between the name is missing for a moment.)
TEST(GrantFolderAccess, AFolderSwappedForALinkMeanwhileNeverGrantsTheOutside) {
    TempFolder t;
    ASSERT_TRUE(MakeTree(t.Path(), {L"product\\", L"outside\\"}));
    const std::wstring product = t / L"product", outside = t / L"outside";
    if (OnWine()) {
        ASSERT_TRUE(SetUnixMode(outside, "700") && SetUnixMode(product, "700"));
    }
    const std::vector<Ace> outsideBefore = FolderAces(outside), productBefore = FolderAces(product);
    const std::wstring refused = L"GrantFolderAccess '" + product + L"' refused";
    const std::wstring missing = L"GetNamedSecurityInfo " + product + L" error 2";
    constexpr int kRounds = 10, kGrants = 8;
    long swaps = 0;
    for (int round = 0; round < kRounds; ++round) {
        LinkSwapper swapper(product, outside, t.Path());
        ASSERT_TRUE(swapper.Started()) << "the second process did not start; nothing was tried";
        Session s;
        s.Capture([&] {
            for (int k = 0; k < kGrants; ++k) {
                kel::GrantFolderAccess(u"NT AUTHORITY\\LOCAL SERVICE", s.Handle(), kel::U(product.c_str()),
                                       kel::kGenericAll);
            }
        });
        const long made = swapper.Stop();
        ASSERT_GE(made, 0);
        swaps += made;
        for (const std::wstring& line : s.Logs()) {
            EXPECT_TRUE(line == refused || line == missing) << kelh::Utf8(line) << ", round " << round;
        }
        EXPECT_FALSE(Granted(outside, outsideBefore)) << "round " << round;
    }
    EXPECT_GT(swaps, 0);
    EXPECT_TRUE(Granted(product, productBefore));
}
