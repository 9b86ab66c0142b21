// SPDX-License-Identifier: MIT
#include "gridlet/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

// The returned length alone bounds the string, so this helper does not depend on a terminator in
// the buffer.
std::string text_of(float v) {
  char out[gridlet::kNumberTextCapacity];
  const std::size_t len = gridlet::number_text(v, out);
  return std::string(out, len);
}

struct TextCase {
  float value;
  const char* text;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Hexfloat
// shows the exact value, so neighbouring floats that share a decimal text stay distinguishable in
// a failure.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << std::hexfloat << c.value << " -> " << c.text;
}

class NumberTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberTextTable, WritesTheText) {
  EXPECT_EQ(text_of(GetParam().value), GetParam().text) << std::hexfloat << GetParam().value;
}

// Rounding can carry into the exponent: 99999.5 scales to 9.99995, reaches 10 when rounded to four
// decimals, and so becomes 1e+05. Both zeros give the same unsigned text.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberTextTable,
    ::testing::Values(TextCase{0.0f, "0e+00"}, TextCase{-0.0f, "0e+00"}, TextCase{1.0f, "1e+00"},
                      TextCase{1.5f, "1.5e+00"}, TextCase{-2.25f, "-2.25e+00"},
                      TextCase{0.1f, "1e-01"}, TextCase{0.25f, "2.5e-01"},
                      TextCase{-0.001f, "-1e-03"}, TextCase{15.0f, "1.5e+01"},
                      TextCase{12345.678f, "1.2346e+04"}, TextCase{123456.0f, "1.2346e+05"},
                      TextCase{99999.5f, "1e+05"}, TextCase{9.99995f, "1e+01"},
                      TextCase{0x1.fffffep-1f, "1e+00"},  // the largest value below 1
                      TextCase{0.00001f, "1e-05"}, TextCase{1.0f / 3.0f, "3.3333e-01"},
                      TextCase{2.0f / 3.0f, "6.6667e-01"}, TextCase{-1.23456f, "-1.2346e+00"},
                      TextCase{FLT_MAX, "3.4028e+38"}, TextCase{-FLT_MAX, "-3.4028e+38"},
                      TextCase{FLT_TRUE_MIN, "1.4013e-45"},
                      // Halfway between two four-decimal mantissas: the steps decide.
                      TextCase{1.03125f, "1.0313e+00"}, TextCase{65098.5f, "6.5098e+04"}));

// Five significant digits cannot separate FLT_MIN from the largest subnormal, so both expect the
// same text. Subnormal spacing is coarse: the float nearest 1e-40 is about 9.99995e-41, just under
// the tie, hence 9.9999e-41.
INSTANTIATE_TEST_SUITE_P(
    Ranges, NumberTextTable,
    ::testing::Values(TextCase{FLT_MIN, "1.1755e-38"},
                      TextCase{0x1.fffffcp-127f, "1.1755e-38"},  // largest subnormal
                      TextCase{-FLT_TRUE_MIN, "-1.4013e-45"}, TextCase{1e-40f, "9.9999e-41"},
                      TextCase{1e38f, "1e+38"}, TextCase{1e10f, "1e+10"}, TextCase{9.0f, "9e+00"},
                      TextCase{10.0f, "1e+01"}, TextCase{100.0f, "1e+02"}, TextCase{0.5f, "5e-01"},
                      TextCase{1.0001f, "1.0001e+00"}, TextCase{1.2f, "1.2e+00"},
                      TextCase{123.0f, "1.23e+02"}, TextCase{-9.87654e-20f, "-9.8765e-20"},
                      TextCase{2.0f, "2e+00"}, TextCase{1024.0f, "1.024e+03"}));

// The sign is kept for infinity but dropped for NaN.
INSTANTIATE_TEST_SUITE_P(
    NotFinite, NumberTextTable,
    ::testing::Values(TextCase{std::numeric_limits<float>::infinity(), "inf"},
                      TextCase{-std::numeric_limits<float>::infinity(), "-inf"},
                      TextCase{std::numeric_limits<float>::quiet_NaN(), "nan"},
                      TextCase{-std::numeric_limits<float>::quiet_NaN(), "nan"}));

// Every number text fits the documented lengths and uses only its own
// characters; only a negative value needs the eleventh.
TEST(NumberText, LengthAndCharacters) {
  // 0x7F800000 is the pattern of infinity, so the loop stays on finite values. The stride changes
  // the high and low halves together, visiting each finite exponent field 128 times with varying
  // low mantissa bits.
  for (std::uint32_t bits = 0; bits < 0x7F800000u; bits += 0x10001u) {
    for (const float v : {std::bit_cast<float>(bits), -std::bit_cast<float>(bits)}) {
      const std::string t = text_of(v);
      // The shortest form is one digit, the e, a sign and two exponent digits, as in 0e+00.
      ASSERT_GE(t.size(), 5u) << t;
      // Negative zero is not below 0, so it is held to ten characters; -1.2346e+04 takes all
      // eleven.
      ASSERT_LE(t.size(), v < 0 ? 11u : 10u) << t;
      ASSERT_EQ(t.find_first_not_of("0123456789.e+-"), std::string::npos) << t;
    }
  }
}

}  // namespace
