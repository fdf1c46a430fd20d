#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/folder_grants.h"
#include "test_text.h"

using namespace kel;

namespace {

using kelunit::Utf8;

TEST(FolderGrants, BuiltInAccountsBecomeWellKnownIdentifiersInAnyCase) {
    const struct {
        std::u16string account;
        int sid;
    } cases[] = {
        {u"NT AUTHORITY\\SYSTEM", kWinLocalSystemSid},
        {u"nt authority\\system", kWinLocalSystemSid},
        {u"Nt Authority\\Local Service", kWinLocalServiceSid},
        {u"NT AUTHORITY\\NETWORK SERVICE", kWinNetworkServiceSid},
        {u"NT AUTHORITY\\SYSTEM ", kNoWellKnownSid},
        {u"SYSTEM", kNoWellKnownSid},
        {u"NT AUTHORITY/SYSTEM", kNoWellKnownSid},
        {u"DOMAIN\\user", kNoWellKnownSid},
        {u"", kNoWellKnownSid},
    };
    for (const auto& c : cases) EXPECT_EQ(WellKnownSidOf(c.account), c.sid) << Utf8(c.account);
}

TEST(FolderGrants, TheEntryIsOneInheritableGrantForTheTrustee) {
    GrantEntry system = PlanGrantEntry(u"nt authority\\network service", kGenericRead);
    EXPECT_EQ(system.mask, 0x80000000u);
    EXPECT_EQ(system.mode, 1u);
    EXPECT_EQ(system.inheritance, 3u);
    EXPECT_EQ(system.trusteeForm, 0u);
    EXPECT_EQ(system.trusteeType, 1u);
    EXPECT_EQ(system.wellKnownSid, 24);

    GrantEntry named = PlanGrantEntry(u"DOMAIN\\svc", kGenericAll);
    EXPECT_EQ(named.mask, 0x10000000u);
    EXPECT_EQ(named.mode, 1u);
    EXPECT_EQ(named.inheritance, 3u);
    EXPECT_EQ(named.trusteeForm, 1u);
    EXPECT_EQ(named.trusteeType, 1u);
    EXPECT_EQ(named.wellKnownSid, kNoWellKnownSid);
}

struct PlanCase {
    std::vector<std::u16string> folders;  // fields 2 to 8
    bool firstRefused;
    std::vector<FolderGrant> grants;  // by the 1-based field numbers of the deferred data
};

TEST(FolderGrants, FoldersBelowTheFirstAreSkippedAndTheLastIsAlwaysRead) {
    const uint32_t all = kGenericAll, read = kGenericRead;
    const PlanCase cases[] = {
        // Every folder elsewhere: seven grants.
        {{u"C:\\App", u"D:\\Data", u"D:\\Logs", u"E:\\x", u"F:\\y", u"G:\\z", u"H:\\r"},
         false,
         {{2, all}, {3, all}, {4, all}, {5, all}, {6, all}, {7, all}, {8, read}}},
        // A sub-folder (in another case) and a sibling sharing the name's start are skipped;
        // folder 8 below the first still gets read access.
        {{u"C:\\App", u"c:\\app\\Data", u"C:\\AppData", u"D:\\Logs", u"C:\\Ap", u"C:\\App", u"C:\\App\\Web"},
         false,
         {{2, all}, {5, all}, {6, all}, {8, read}}},
        // "/" and "\\" are one separator.
        {{u"C:\\App", u"C:/App/Data", u"c:/app", u"C:/Ap", u"D:/App", u"C:\\App/Logs", u"C:/App/Web"},
         false,
         {{2, all}, {5, all}, {6, all}, {8, read}}},
        // A refused first folder ("", "C:\\", "C:") grants nothing to inherit: each middle folder gets its own.
        {{u"", u"D:\\a", u"E:\\b", u"F:\\c", u"G:\\d", u"H:\\e", u"I:\\f"},
         true,
         {{2, all}, {3, all}, {4, all}, {5, all}, {6, all}, {7, all}, {8, read}}},
        {{u"C:\\", u"C:\\App", u"C:\\Data", u"D:\\x", u"C:\\Logs", u"C:\\y", u"C:\\Web"},
         true,
         {{2, all}, {3, all}, {4, all}, {5, all}, {6, all}, {7, all}, {8, read}}},
        // Empty middle folders do not begin with a non-empty first folder.
        {{u"C:\\App", u"", u"", u"", u"", u"", u""},
         false,
         {{2, all}, {3, all}, {4, all}, {5, all}, {6, all}, {7, all}, {8, read}}},
    };
    for (const PlanCase& c : cases) {
        const char16_t* fields[kPermissionFieldCount] = {u"NT AUTHORITY\\SYSTEM"};
        for (size_t k = 0; k < 7; ++k) fields[k + 1] = c.folders[k].c_str();
        FolderGrant plan[kMaxFolderGrants] = {};
        size_t count = PlanPermissionGrants(fields, c.firstRefused, plan);
        ASSERT_EQ(count, c.grants.size());
        for (size_t k = 0; k < count; ++k) {
            EXPECT_EQ(plan[k].field + 1, c.grants[k].field) << k;
            EXPECT_EQ(plan[k].mask, c.grants[k].mask) << k;
        }
    }
}

}  // namespace
