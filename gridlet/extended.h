// The number conversions compute in the 80-bit extended format: a 64-bit
// significand and a 15-bit exponent, every operation rounded to nearest,
// ties to even. On x86-64 that format is long double; refuse to build
// anywhere it is not, since every digit read or written depends on it.
#pragma once

#include <array>
#include <cstddef>
#include <limits>

namespace gridlet {

using extended = long double;

static_assert(std::numeric_limits<extended>::is_iec559, "extended must be an IEEE format");
static_assert(std::numeric_limits<extended>::digits == 64, "extended needs a 64-bit significand");
static_assert(std::numeric_limits<extended>::max_exponent == 16384,
              "extended needs the 15-bit exponent range");
static_assert(std::numeric_limits<extended>::min_exponent == -16381,
              "extended needs the 15-bit exponent range");
static_assert(std::numeric_limits<extended>::has_denorm == std::denorm_present,
              "extended results below the normal range must become subnormal");
static_assert(std::numeric_limits<extended>::round_style == std::round_to_nearest,
              "extended arithmetic must round to nearest");
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<float>::digits == 24,
              "cells are IEEE single precision");

// Powers of ten are built by square-and-multiply, and the two conversions
// build them in two different orders of steps; each keeps its own, since a
// product rounded at another point may differ in its last bit. Both are
// constexpr so that the tables below come from the very same operations
// as a power built at run time (the tests check that they agree).

// Number read: for each bit of k from the lowest, multiply the result by
// the base when the bit is set; square the base while a higher set bit
// remains.
constexpr extended read_power_of_ten(unsigned k) {
  extended result = 1;
  extended base = 10;
  while (true) {
    if ((k & 1u) != 0) result = result * base;
    k >>= 1;
    if (k == 0) break;
    base = base * base;
  }
  return result;
}

// Number text: while the count is not 0, an even count squares the base
// and halves the count, an odd one multiplies the result by the base and
// lowers the count by one.
constexpr extended text_power_of_ten(unsigned k) {
  extended result = 1;
  extended base = 10;
  while (k != 0) {
    if (k % 2 == 0) {
      base = base * base;
      k /= 2;
    } else {
      result = result * base;
      k -= 1;
    }
  }
  return result;
}

template <std::size_t N, extended (*power)(unsigned)>
constexpr std::array<extended, N> power_table() {
  std::array<extended, N> table{};
  for (std::size_t k = 0; k < N; ++k) table[k] = power(static_cast<unsigned>(k));
  return table;
}

// Decimal exponents of everyday numbers; larger ones are built when needed.
inline constexpr std::size_t kReadPowers = 128;
inline constexpr auto kReadPowerTable = power_table<kReadPowers, read_power_of_ten>();

// A single-precision value has a decimal exponent estimate of -44 to 38.
inline constexpr std::size_t kTextPowers = 48;
inline constexpr auto kTextPowerTable = power_table<kTextPowers, text_power_of_ten>();

}  // namespace gridlet
