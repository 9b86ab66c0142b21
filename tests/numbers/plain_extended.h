// SPDX-License-Identifier: MIT
// The plain steps over the software extended type.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>

#include "gridlet/extended.h"
#include "tests/numbers/plain_steps.h"

namespace plain {

// The integer part of x, and x less it (exact): for 0 <= x < 2^63.
constexpr std::uint64_t integer_part(gridlet::Extended x) {
  const std::int32_t e = x.exponent();
  if (e < 0) return 0;
  return x.significand() >> (63 - e);
}
constexpr gridlet::Extended fraction_part(gridlet::Extended x) {
  const std::int32_t e = x.exponent();
  if (e < 0) return x;
  const std::uint64_t fraction = x.significand() << (e + 1) >> (e + 1);
  if (fraction == 0) return gridlet::Extended{};
  const int shift = std::countl_zero(fraction);
  return gridlet::Extended::from_parts(fraction << shift, e - shift);
}

template <>
struct Steps<gridlet::Extended> {
  using E = gridlet::Extended;
  static E magnitude(float v) { return E::from_float(v); }
  // Every float is a normal extended value.
  static int binary_exponent(E x) { return x.exponent(); }
  static E half_last_decimal() { return E::from_double(0.00005); }
  static int integer_part(E x) { return static_cast<int>(plain::integer_part(x)); }
  static E less_integer_part(E x) { return plain::fraction_part(x); }
  static E max() { return E::max(); }
  static E infinity() { return E::infinity(); }
  static E ten_to_2466() { return E::from_parts(0xEAB388127BCCAFF7u, 8191); }
  static E float_max() { return E::from_float(FLT_MAX); }
  static float to_float(E x) { return x.to_float(); }
};

}  // namespace plain
