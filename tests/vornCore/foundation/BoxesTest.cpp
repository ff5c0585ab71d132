// The boxed values and the unit object that cross the library boundary inside generic values.
#include <gtest/gtest.h>

#include <limits>

#include "client/VornCoreBoolean.h"
#include "client/VornCoreInt.h"
#include "client/VornCoreZentraUnit.h"

namespace {

TEST(BoxesTest, HoldTheirValuesAndTheUnitIsOneObject) {
    EXPECT_EQ(VornCore::VornCoreInt(std::numeric_limits<int32_t>::min()).intValue(),
              std::numeric_limits<int32_t>::min());
    EXPECT_EQ(VornCore::VornCoreInt(-7).toString(), "-7");
    EXPECT_TRUE(VornCore::VornCoreBoolean(true).boolValue());
    EXPECT_EQ(VornCore::VornCoreBoolean(false).toString(), "false");
    auto unit = VornCore::VornCoreZentraUnit::shared();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit, VornCore::VornCoreZentraUnit::shared());
}

}  // namespace
