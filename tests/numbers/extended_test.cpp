// SPDX-License-Identifier: MIT
// The software extended type on any CPU: its rounding at the places where
// it matters, and the portable 128-bit helpers behind it.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <random>

#include "gridlet/extended.h"
#include "gridlet/wide.h"

namespace {

using gridlet::Extended;
constexpr std::uint64_t kTop = Extended::kTopBit;
constexpr std::int32_t kMin = Extended::kMinExponent;
// Its value is 2^(kMin - 63), since a significand s with exponent e stands for s · 2^(e - 63).
// Results below 2^kMin are rounded to multiples of this unit.
constexpr Extended smallest = Extended::from_parts(1, kMin);

// The top bit weighs 2^63, so this is 2^e. It gives only normal values; smaller powers need a
// lower bit at exponent kMin.
constexpr Extended two_to(std::int32_t e) { return Extended::from_parts(kTop, e); }

// Wraps a value so that gtest finds the PrintTo below by argument-dependent lookup, and a failed
// comparison shows the exact significand and exponent.
struct Show {
  Extended x;
  friend bool operator==(Show, Show) = default;
};
// std::dec has to come before the exponent, because std::hex stays set on the stream.
void PrintTo(Show s, std::ostream* os) {
  *os << std::hex << s.x.significand() << std::dec << " p" << s.x.exponent();
}

TEST(Extended, RoundsToNearestTiesToEven) {
  struct Case {
    const char* what;
    Extended result;
    Extended expected;
  };
  const Extended two64 = two_to(64);
  // From 2^64 on, neighbours are 2 apart, so 2^64 + 1 is halfway and goes to the even significand
  // kTop, while 2^64 + 2 has the odd kTop + 1 and its tie goes up. At kMin the exponent stays put
  // and the significand shrinks: 3 / 2 is 1.5 units and goes to 2, and (2^64 - 1) / 2 is 2^63 -
  // 0.5, which rounds up into the top bit and so becomes normal.
  const Case cases[] = {
      {"2^64 + 1 is a tie, to even", two64 + 1, two64},
      {"(2^64 + 2) + 1 is a tie, to even", (two64 + 2) + 1, two64 + 4},
      {"2^64 + 3 lies above the tie", Extended::from_parts(kTop, 64) + 3, two64 + 4},
      {"1 / 3", Extended(1) / 3, Extended::from_parts(0xAAAAAAAAAAAAAAABu, -2)},
      {"2 / 3", Extended(2) / 3, Extended::from_parts(0xAAAAAAAAAAAAAAABu, -1)},
      {"10^19 fits exactly", gridlet::read_power_of_ten(19), Extended(10000000000000000000u)},
      {"(2^64 - 1)^2", Extended(~std::uint64_t{0}) * Extended(~std::uint64_t{0}),
       Extended::from_parts(0xFFFFFFFFFFFFFFFEu, 127)},
      {"max + max overflows", Extended::max() + Extended::max(), Extended::infinity()},
      {"max * 2 overflows", Extended::max() * 2, Extended::infinity()},
      {"max / 0.5 overflows", Extended::max() / two_to(-1), Extended::infinity()},
      {"subnormal sums are exact", smallest + smallest, Extended::from_parts(2, kMin)},
      {"half the smallest is a tie, to 0", smallest / 2, Extended{}},
      {"three halves of it round to 2", Extended::from_parts(3, kMin) / 2,
       Extended::from_parts(2, kMin)},
      {"the smallest normal / 2 is subnormal", two_to(kMin) / 2,
       Extended::from_parts(kTop >> 1, kMin)},
      {"a subnormal that rounds up to normal", Extended::from_parts(~std::uint64_t{0}, kMin) / 2,
       two_to(kMin)},
      {"subnormal times 2^64", smallest * two_to(64), two_to(kMin - 63 + 64)},
      {"anything plus 0", Extended(7) + Extended{}, Extended(7)},
      {"0.00005 from double", Extended::from_double(0.00005),
       Extended::from_parts(0xD1B71758E2196800u, -15)},
      {"the smallest float", Extended::from_float(FLT_TRUE_MIN), two_to(-149)},
  };
  for (const Case& c : cases) EXPECT_EQ(Show{c.result}, Show{c.expected}) << c.what;
}

TEST(Extended, OrdersValues) {
  // Strictly ascending without duplicates, so comparing two indices gives the expected answer for
  // the values. The third and fourth entries are neighbours across the subnormal boundary and
  // share the exponent kMin.
  const Extended ascending[] = {Extended{},
                                smallest,
                                Extended::from_parts(kTop - 1, kMin),
                                two_to(kMin),
                                Extended(1),
                                Extended(10),
                                Extended::max(),
                                Extended::infinity()};
  for (std::size_t i = 0; i < std::size(ascending); ++i)
    for (std::size_t j = 0; j < std::size(ascending); ++j) {
      EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
      EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
      EXPECT_EQ(ascending[i] >= ascending[j], i >= j) << i << " " << j;
    }
}

TEST(Extended, ToFloatRoundsTiesToEvenWithSubnormals) {
  struct Case {
    Extended value;
    float rounded;
  };
  const Case cases[] = {
      {two_to(-150), 0.0f},
      {Extended::from_parts(kTop | 1, -150), FLT_TRUE_MIN},
      {Extended::from_parts(kTop | (kTop >> 1), -149), 2 * FLT_TRUE_MIN},
      {Extended::from_parts(kTop | (kTop >> 2), -148), 2 * FLT_TRUE_MIN},
      {Extended(16777217), 16777216.0f},
      {Extended(16777219), 16777220.0f},
      {Extended::from_parts(0xFFFFFF8000000000u, -127), 0x1p-126f},
      {Extended::from_parts(0xFFFFFF8000000000u, 127), INFINITY},
      {Extended::from_parts(0xFFFFFF7FFFFFFFFFu, 127), FLT_MAX},
      {smallest, 0.0f},
      {Extended::infinity(), INFINITY},
      {Extended{}, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.value.to_bits(), std::bit_cast<std::uint32_t>(c.rounded))
        << std::hexfloat << c.rounded;
}

// The portable multiply and divide against the native ones where there
// are any, and against their own definition: q·d + r = n with r < d.
TEST(Wide, PortableHelpersAgree) {
  // The fixed seed repeats the same operands on each run.
  std::mt19937_64 gen(8);
  for (int i = 0; i < 200000; ++i) {
    // The random shift varies the operands' lengths; % 64 keeps it below the word's width, where a
    // shift is still defined.
    const std::uint64_t a = gen() >> (gen() % 64);
    const std::uint64_t b = gen() >> (gen() % 64);
    const gridlet::wide::U128 p = gridlet::wide::multiply_portable(a, b);
    const gridlet::wide::U128 native = gridlet::wide::multiply(a, b);
    ASSERT_EQ(p.high, native.high) << a << " " << b;
    ASSERT_EQ(p.low, native.low) << a << " " << b;

    const std::uint64_t d = gen() | kTop;
    // high < d keeps the quotient of high · 2^64 + low within 64 bits.
    const std::uint64_t high = gen() % d;
    const std::uint64_t low = gen();
    const gridlet::wide::Quotient q = gridlet::wide::divide_portable(high, low, d);
    const gridlet::wide::Quotient nq = gridlet::wide::divide(high, low, d);
    ASSERT_EQ(q.quotient, nq.quotient) << high << " " << low << " " << d;
    ASSERT_EQ(q.remainder, nq.remainder) << high << " " << low << " " << d;
    ASSERT_LT(q.remainder, d);
    const gridlet::wide::Quotient rq = gridlet::wide::divide(high, low, gridlet::wide::divisor(d));
    ASSERT_EQ(rq.quotient, q.quotient) << high << " " << low << " " << d;
    ASSERT_EQ(rq.remainder, q.remainder) << high << " " << low << " " << d;
    const gridlet::wide::U128 back = gridlet::wide::multiply_portable(q.quotient, d);
    // This sum may wrap; it did exactly when it is less than back.low, and that carry belongs to
    // the high word.
    const std::uint64_t back_low = back.low + q.remainder;
    EXPECT_EQ(back_low, low);
    EXPECT_EQ(back.high + (back_low < back.low ? 1 : 0), high);
  }
  // The corners of the division: the largest quotient and remainder.
  const gridlet::wide::Quotient q =
      gridlet::wide::divide_portable(kTop - 1, ~std::uint64_t{0}, kTop);
  // Here n = 2^127 - 1 and d = 2^63, which leaves 2^64 - 1 and 2^63 - 1.
  EXPECT_EQ(q.quotient, ~std::uint64_t{0});
  EXPECT_EQ(q.remainder, kTop - 1);
  const gridlet::wide::Quotient rq =
      gridlet::wide::divide(kTop - 1, ~std::uint64_t{0}, gridlet::wide::divisor(kTop));
  EXPECT_EQ(rq.quotient, ~std::uint64_t{0});
  EXPECT_EQ(rq.remainder, kTop - 1);
  const std::uint64_t all = ~std::uint64_t{0};
  const gridlet::wide::Quotient top =
      gridlet::wide::divide(all - 1, all, gridlet::wide::divisor(all));
  // With d = 2^64 - 1, n = (d - 1)(d + 1) + d = d · d + (d - 1).
  EXPECT_EQ(top.quotient, all);
  EXPECT_EQ(top.remainder, all - 1);
}

}  // namespace
