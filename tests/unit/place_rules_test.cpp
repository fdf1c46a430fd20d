// What a copy over another file takes over and refuses.
#include "files/place_rules.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(PlaceRules, ACopyTakesTheAttributesItCanSet) {
    const struct {
        uint32_t source, copy;
    } cases[] = {
        {0x0, 0x0},
        {0x80, 0x0},                      // normal
        {0x1 | 0x2 | 0x4 | 0x20, 0x27},   // read-only, hidden, system, archive
        {0x2000 | 0x20, 0x2020},          // not content-indexed
        {0x10 | 0x400 | 0x800, 0x0},      // folder, link, compressed
        {0x4000 | 0x200 | 0x100 | 0x1, 0x1},  // encrypted, sparse, temporary
    };
    for (const auto& c : cases) EXPECT_EQ(AttributesOfCopy(c.source), c.copy) << std::hex << c.source;
}

TEST(PlaceRules, ACopyRefusesAHiddenOrReadOnlyFileAndItsSource) {
    const struct {
        uint32_t attributes;
        bool isSource;
        uint32_t error;
    } cases[] = {
        {0x0, false, 0},   {0x20, false, 0},  {0x4, false, 0},  {0x1, false, 5},
        {0x2, false, 5},   {0x23, false, 5},  {0x20, true, 32}, {0x1, true, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OverwriteError(c.attributes, c.isSource), c.error) << std::hex << c.attributes << " " << c.isSource;
    }
}

// A new file put in another's place takes the other's owner and access list
// where its own differ, and is not put there when the other's cannot be read.
TEST(PlaceRules, ANewFileTakesTheDescriptorOfTheFileItReplaces) {
    const uint8_t admins[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 32, 2, 0, 0};
    const uint8_t system[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    const uint8_t onlyService[] = {0, 0, 20, 0, 0x9f, 0x01, 0x12, 0, 1, 1, 0, 0, 0, 0, 0, 5, 20, 0, 0, 0};
    const uint8_t everyoneReads[] = {0, 0, 20, 0, 0x89, 0, 0x12, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    auto view = [](const uint8_t* owner, size_t ownerSize, const uint8_t* list, size_t listSize, bool isProtected) {
        DescriptorView v;
        v.owner = {owner, ownerSize};
        v.listPresent = true;
        v.listEntries = {list, listSize};
        v.listProtected = isProtected;
        return v;
    };
    const DescriptorView service = view(admins, sizeof admins, onlyService, sizeof onlyService, true);
    const DescriptorView inherited = view(system, sizeof system, everyoneReads, sizeof everyoneReads, false);
    DescriptorView sameEntriesUnprotected = service;
    sameEntriesUnprotected.listProtected = false;
    DescriptorView otherOwner = service;
    otherOwner.owner = {system, sizeof system};
    DescriptorView nullList = service;
    nullList.listNull = true;
    nullList.listEntries = {};
    DescriptorView emptyList = service;
    emptyList.listEntries = {};
    DescriptorView noList;
    noList.owner = {system, sizeof system};
    const struct {
        const char* what;
        const DescriptorView* replaced;
        const DescriptorView* made;
        bool refused, owner, list;
    } cases[] = {
        {"an administrator's protected list over an inherited one", &service, &inherited, false, true, true},
        {"the same descriptor", &service, &service, false, false, false},
        {"the same entries, the protection differs", &service, &sameEntriesUnprotected, false, false, true},
        {"the same list, another owner", &service, &otherOwner, false, true, false},
        {"the null list is not the empty one", &nullList, &emptyList, false, false, true},
        {"the empty list is not the null one", &emptyList, &nullList, false, false, true},
        {"the new file's unreadable", &service, nullptr, false, true, true},
        {"the replaced file's unreadable", nullptr, &inherited, true, false, false},
        {"neither keeps one", nullptr, nullptr, false, false, false},
        {"no list shown is none to give", &noList, &inherited, false, false, false},
        {"no list shown, the new file's unreadable", &noList, nullptr, false, true, false},
    };
    for (const auto& c : cases) {
        const DescriptorCopy copy = PlanDescriptorCopy(c.replaced, c.made, true);
        EXPECT_EQ(copy.refused, c.refused) << c.what;
        EXPECT_EQ(copy.owner, c.owner) << c.what;
        EXPECT_EQ(copy.list, c.list) << c.what;
    }
    // Nothing is taken from a file another account owns: the new file keeps what its folder gives.
    const DescriptorCopy untrusted = PlanDescriptorCopy(&service, &inherited, false);
    EXPECT_FALSE(untrusted.refused || untrusted.owner || untrusted.list);
    // Unreadable, it is still not replaced.
    EXPECT_TRUE(PlanDescriptorCopy(nullptr, &inherited, false).refused);
}

// Under Wine every file's owner is the one user, so the rule is shown here:
// on Windows a file that a normal user made (planted, say, where users may
// write) has that user as owner, and hands nothing to the DLL's own file.
TEST(PlaceRules, OnlyAFileOfTheActionsAccountTheSystemOrAdministratorsIsTrusted) {
    const uint8_t system[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    const uint8_t admins[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 32, 2, 0, 0};
    const uint8_t users[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 33, 2, 0, 0};
    // S-1-5-21-...-1000 and -1001.
    const uint8_t installer[] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 1, 2, 3, 4,
                                 5, 6, 7, 8, 9, 10, 11, 12, 0xe8, 3, 0, 0};
    const uint8_t other[] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xe9, 3, 0, 0};
    const DescriptorBytes runAs = {installer, sizeof installer};
    const struct {
        const char* what;
        DescriptorBytes owner, runAs;
        bool trusted;
    } cases[] = {
        {"the system account", {system, sizeof system}, runAs, true},
        {"the Administrators group", {admins, sizeof admins}, runAs, true},
        {"the account the action runs as", {installer, sizeof installer}, runAs, true},
        {"another account", {other, sizeof other}, runAs, false},
        {"the Users group", {users, sizeof users}, runAs, false},
        {"the system account's prefix only", {system, sizeof system - 1}, runAs, false},
        {"no owner", {}, runAs, false},
        {"no owner, no account read", {}, {}, false},
        {"another account, no account read", {other, sizeof other}, {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTrustedOwner(c.owner, c.runAs), c.trusted) << c.what;
}

}  // namespace
}  // namespace kel
