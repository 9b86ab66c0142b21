// SPDX-License-Identifier: MIT
// The x87 80-bit long double of x86-64, the independent reference the
// software extended type is held against. Tests only: the programs never
// use long double.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "gridlet/extended.h"

namespace native {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the x87 reference needs the 80-bit format");

inline long double of(gridlet::Extended x) {
  if (x.is_infinite()) return std::numeric_limits<long double>::infinity();
  return std::ldexp(static_cast<long double>(x.significand()), x.exponent() - 63);
}

// v >= 0, not a NaN.
inline gridlet::Extended extended(long double v) {
  using gridlet::Extended;
  if (std::isinf(v)) return Extended::infinity();
  if (v == 0) return {};
  int e = 0;
  const long double m = std::frexp(v, &e);
  auto significand = static_cast<std::uint64_t>(std::ldexp(m, 64));
  std::int32_t exponent = e - 1;
  if (exponent < Extended::kMinExponent) {
    significand >>= Extended::kMinExponent - exponent;
    exponent = Extended::kMinExponent;
  }
  return Extended::from_parts(significand, exponent);
}

}  // namespace native
