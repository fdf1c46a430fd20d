#include <gtest/gtest.h>

#include "system/file_operations_rules.h"
#include "test_text.h"

using namespace kel;

namespace {

using kelunit::Utf8;

TEST(LogsDeleteFailure, AMissingFileIsNotLogged) {
    EXPECT_FALSE(LogsDeleteFailure(0));
    EXPECT_FALSE(LogsDeleteFailure(2));
    EXPECT_TRUE(LogsDeleteFailure(3));
    EXPECT_TRUE(LogsDeleteFailure(5));
    EXPECT_TRUE(LogsDeleteFailure(32));
}

TEST(PlanDataFolderRemoval, TheDatabaseStaysUnlessDroppedOrMissing) {
    using R = DataFolderRemoval;
    struct Case {
        std::u16string drop;
        bool present;
        R removal;
    } cases[] = {
        {u"false", true, R::SpareDatabase}, {u"", true, R::SpareDatabase},   {u"TRUE", true, R::Whole},
        {u"True", true, R::Whole},          {u"true ", true, R::SpareDatabase}, {u"1", true, R::SpareDatabase},
        {u"false", false, R::Whole},        {u"true", false, R::Whole},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlanDataFolderRemoval(c.drop, c.present), c.removal) << Utf8(c.drop);
    }
}

}  // namespace
