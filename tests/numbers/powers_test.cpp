// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "gridlet/extended.h"

namespace {

// The tables are built at compile time; a power built at run time by the
// same steps must agree to the last bit, or a table would change results.
TEST(PowersOfTen, TablesAgreeWithRunTime) {
  for (unsigned k = 0; k < gridlet::kReadPowers; ++k) {
    volatile unsigned at_run_time = k;
    EXPECT_EQ(gridlet::kReadPowerTable[k], gridlet::read_power_of_ten(at_run_time)) << k;
  }
  for (unsigned k = 0; k < gridlet::kTextPowers; ++k) {
    volatile unsigned at_run_time = k;
    EXPECT_EQ(gridlet::kTextPowerTable[k], gridlet::text_power_of_ten(at_run_time)) << k;
  }
}

}  // namespace
