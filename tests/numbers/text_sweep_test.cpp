// SPDX-License-Identifier: MIT
// The number text against the reference over a wide sweep of floats.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "gridlet/number_text.h"
#include "tests/numbers/reference.h"
#include "tests/numbers/sweep.h"

namespace {

std::string ours(float v) {
  char out[gridlet::kNumberTextCapacity];
  return std::string(out, gridlet::number_text(v, out));
}

std::string describe(float v) {
  std::ostringstream s;
  s << std::hexfloat << v << " (" << std::defaultfloat << v << ")";
  return s.str();
}

void compare(sweep::Tally& tally, float v) {
  const std::string theirs = reference::number_text(v);
  const std::string mine = ours(v);
  tally.check(mine, theirs, describe(v) + ": " + mine + " vs " + theirs);
}

// Every float whose bit pattern is a multiple of the stride, both signs
// (the patterns above 0x80000000 are the negative ones).
TEST(NumberTextSweep, FloatsWithAStride) {
  const std::uint64_t stride = sweep::long_run() ? 97 : 4999;
  sweep::Tally tally("number text");
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += stride) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (std::isfinite(v)) compare(tally, v);
  }
}

// The floats at and around each point where the four-decimal mantissa
// changes: d.dddd5 × 10^e, for every exponent a float can have.
TEST(NumberTextSweep, AroundEveryRoundingBoundary) {
  const unsigned mantissa_step = sweep::long_run() ? 1 : 97;
  constexpr int kNeighbours = 2;  // floats on each side of the boundary
  sweep::Tally tally("number text at rounding boundaries");
  constexpr mpfr_prec_t kBits = 256;  // ample to place a boundary between floats
  mpfr_t boundary;
  mpfr_t scale;
  mpfr_init2(boundary, kBits);
  mpfr_init2(scale, kBits);
  for (int e = -46; e <= 38; ++e) {
    mpfr_ui_pow_ui(scale, 10, static_cast<unsigned long>(std::abs(e - 4)), MPFR_RNDN);
    for (unsigned m = 10000; m <= 99999; m += mantissa_step) {
      // (m + 0.5) × 10^(e - 4)
      mpfr_set_ui(boundary, 2 * m + 1, MPFR_RNDN);
      if (e - 4 >= 0) {
        mpfr_mul(boundary, boundary, scale, MPFR_RNDN);
      } else {
        mpfr_div(boundary, boundary, scale, MPFR_RNDN);
      }
      mpfr_div_ui(boundary, boundary, 2, MPFR_RNDN);
      const float below = mpfr_get_flt(boundary, MPFR_RNDD);
      if (below <= 0 || below > FLT_MAX) continue;
      float v = below;
      for (int i = 0; i < kNeighbours - 1 && v > FLT_TRUE_MIN; ++i) v = std::nextafter(v, 0.0f);
      for (int i = 0; i < 2 * kNeighbours && v <= FLT_MAX;
           ++i, v = std::nextafter(v, FLT_MAX * 2)) {
        compare(tally, v);
        compare(tally, -v);
      }
    }
  }
  mpfr_clear(boundary);
  mpfr_clear(scale);
  EXPECT_GT(tally.compared(), 0u);
}

// The tables' halfway cases, confirmed by the reference as well.
TEST(NumberTextSweep, HalfwayCasesAgreeWithTheReference) {
  EXPECT_EQ(reference::number_text(1.03125f), "1.0313e+00");
  EXPECT_EQ(reference::number_text(65098.5f), "6.5098e+04");
}

}  // namespace
