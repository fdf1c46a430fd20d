// Loading the download module: its imports from its own folder and the
// system folder, and the older flag only where the system knows no other.
#include <gtest/gtest.h>

#include <vector>

#include "programs/module_load.h"

using namespace kel;

namespace {

// The system's answers to each load in turn, and the flags it was asked with.
class FakeLoader final : public ModuleLoader {
public:
    explicit FakeLoader(std::vector<uint32_t> answers) : answers_(answers) {}
    uint32_t Load(const char16_t*, uint32_t flags) override {
        flags_.push_back(flags);
        return flags_.size() <= answers_.size() ? answers_[flags_.size() - 1] : 0;
    }
    const std::vector<uint32_t>& Flags() const { return flags_; }

private:
    std::vector<uint32_t> answers_;
    std::vector<uint32_t> flags_;
};

TEST(ModuleLoad, TheOlderFlagOnlyWhereTheSystemRejectsTheNewOnes) {
    const uint32_t restricted = 0x100 | 0x800, altered = 0x8;
    const struct {
        const char* name;
        std::vector<uint32_t> answers;
        uint32_t result;
        std::vector<uint32_t> flags;
    } cases[] = {
        {"loaded", {0}, 0, {restricted}},
        {"an import missing", {126}, 126, {restricted}},
        {"no such module", {2}, 2, {restricted}},
        {"flags unknown (87), then loaded", {87, 0}, 0, {restricted, altered}},
        {"flags unknown, then missing", {87, 126}, 126, {restricted, altered}},
    };
    for (const auto& c : cases) {
        FakeLoader loader(c.answers);
        EXPECT_EQ(LoadFromOwnFolder(loader, u"C:\\Kel\\ulvDldS.dll"), c.result) << c.name;
        EXPECT_EQ(loader.Flags(), c.flags) << c.name;
    }
}

}  // namespace
