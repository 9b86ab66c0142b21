// SPDX-License-Identifier: MIT
// The number text against its steps written out plainly in extended
// arithmetic, branch by branch, over a wide sweep of floats: whatever the
// conversion does for speed, it must give the same text.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gridlet/number_text.h"
#include "tests/numbers/plain_extended.h"

namespace {

TEST(NumberText, SameAsThePlainSteps) {
  const std::uint64_t stride = std::getenv("GRIDLET_LONG_TESTS") != nullptr ? 7 : 509;
  std::uint64_t differences = 0;
  for (std::uint64_t bits = 0; bits < 0x7F800000u; bits += stride) {
    for (const float v : {std::bit_cast<float>(static_cast<std::uint32_t>(bits)),
                          -std::bit_cast<float>(static_cast<std::uint32_t>(bits))}) {
      char out[gridlet::kNumberTextCapacity];
      const std::string ours(out, gridlet::number_text(v, out));
      const std::string plain = plain::number_text<gridlet::Extended>(v);
      if (ours != plain && ++differences <= 10)
        ADD_FAILURE() << std::hexfloat << v << ": " << ours << " vs " << plain;
    }
  }
  EXPECT_EQ(differences, 0u);
}

}  // namespace
