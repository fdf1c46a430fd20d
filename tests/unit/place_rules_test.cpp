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

}  // namespace
}  // namespace kel
