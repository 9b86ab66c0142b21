// SPDX-License-Identifier: MIT
// The reference's own footing, and the constants both sides rest on.
#include <gtest/gtest.h>

#include <cfloat>

#include "gridlet/extended.h"
#include "tests/numbers/native.h"
#include "gridlet/number_read.h"
#include "tests/numbers/reference.h"

namespace {

// Powers of ten up to 10^27 fit the 64-bit significand: both orders of
// square-and-multiply build them exactly.
TEST(Reference, SmallPowersOfTenAreExact) {
  for (unsigned k = 0; k <= 27; ++k) {
    bool exact = false;
    const long double nearest = reference::nearest_power_of_ten(k, &exact);
    EXPECT_TRUE(exact) << k;
    EXPECT_EQ(native::of(gridlet::read_power_of_ten(k)), nearest) << k;
    EXPECT_EQ(native::of(gridlet::text_power_of_ten(k)), nearest) << k;
  }
  bool exact = true;
  reference::nearest_power_of_ten(28, &exact);
  EXPECT_FALSE(exact);
}

TEST(Reference, TenTo2466IsTheNearestExtended) {
  bool exact = true;
  EXPECT_EQ(native::of(gridlet::number_read_detail::kTenTo2466),
            reference::nearest_power_of_ten(2466, &exact));
  EXPECT_FALSE(exact);
}

// Single rounding in the reference itself, at the edges of the float grid.
TEST(Reference, RoundsToSingleAtTheEdges) {
  struct Case {
    const char* text;
    float value;
  };
  const Case cases[] = {
      {"16777217", 16777216.0f},
      {"16777219", 16777220.0f},
      {"1e40", FLT_MAX},
      {"7.1e-46", FLT_TRUE_MIN},
      {"7e-46", 0.0f},
      {"-7.1e-46", -FLT_TRUE_MIN},
      {"2.1019476965e-45", 2 * FLT_TRUE_MIN},
      {"0.5", 0.5f},
  };
  for (const Case& c : cases) {
    const reference::ReadResult r = reference::read_number(c.text);
    EXPECT_EQ(r.status, gridlet::ReadStatus::stored) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
  }
}

// Ties in the reference's rounding to single precision go to even, in the
// subnormal range too.
TEST(Reference, SingleRoundingTiesToEven) {
  struct Case {
    long double value;
    float rounded;
  };
  const Case cases[] = {
      {0x1p-150L, 0.0f},
      {0x1.0000000000000002p-150L, FLT_TRUE_MIN},
      {0x1.8p-149L, 2 * FLT_TRUE_MIN},
      {0x1.4p-148L, 2 * FLT_TRUE_MIN},
      {-0x1.8p-149L, -2 * FLT_TRUE_MIN},
      {0x1.000001p0L, 1.0f},
      {0x1.000003p0L, 0x1.000004p0f},
      {0x1.fffffe8p-127L, 0x1p-126f},
      {0x1.ffffff8p127L, FLT_MAX},
      {0x1p-16445L, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reference::round_to_single(c.value), c.rounded) << std::hexfloat << c.value;
}

}  // namespace
