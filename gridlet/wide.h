// SPDX-License-Identifier: MIT
// 64×64→128 multiplication and 128/64 division for the extended type.
// Targets with a 128-bit integer use it; 32-bit targets lack one and use
// the portable forms, which every target compiles so the tests can hold
// them against the native ones.
#pragma once

#include <bit>
#include <cstdint>

namespace gridlet::wide {

struct U128 {
  std::uint64_t high;
  std::uint64_t low;
};

struct Quotient {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

inline constexpr std::uint64_t kLow32 = 0xFFFFFFFFu;

constexpr U128 multiply_portable(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & kLow32;
  const std::uint64_t a1 = a >> 32;
  const std::uint64_t b0 = b & kLow32;
  const std::uint64_t b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0;
  const std::uint64_t p01 = a0 * b1;
  const std::uint64_t p10 = a1 * b0;
  const std::uint64_t p11 = a1 * b1;
  // The middle column cannot overflow: three 32-bit halves sum below 2^34.
  const std::uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow32)};
}

// (high·2^64 + low) / d for a d with its top bit set and high < d, so that
// the quotient fits 64 bits: long division in two 32-bit digits, each
// estimated from the divisor's upper half and corrected at most twice.
constexpr Quotient divide_portable(std::uint64_t high, std::uint64_t low, std::uint64_t d) {
  const std::uint64_t d1 = d >> 32;
  const std::uint64_t d0 = d & kLow32;
  const std::uint64_t l1 = low >> 32;
  const std::uint64_t l0 = low & kLow32;
  const auto digit = [d, d1, d0](std::uint64_t top, std::uint64_t next) {
    // top < d: the digit of (top·2^32 + next) / d, and its remainder.
    std::uint64_t q = top / d1;
    std::uint64_t r = top % d1;
    while (q > kLow32 || q * d0 > ((r << 32) | next)) {
      --q;
      r += d1;
      if (r > kLow32) break;
    }
    return Quotient{q, ((top << 32) | next) - q * d};
  };
  const Quotient upper = digit(high, l1);
  const Quotient lower = digit(upper.remainder, l0);
  return {(upper.quotient << 32) | lower.quotient, lower.remainder};
}

#ifdef __SIZEOF_INT128__
__extension__ using uint128 = unsigned __int128;

constexpr U128 multiply(std::uint64_t a, std::uint64_t b) {
  const uint128 p = uint128{a} * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
}

constexpr Quotient divide(std::uint64_t high, std::uint64_t low, std::uint64_t d) {
  const uint128 numerator = (uint128{high} << 64) | low;
  return {static_cast<std::uint64_t>(numerator / d), static_cast<std::uint64_t>(numerator % d)};
}
#else
constexpr U128 multiply(std::uint64_t a, std::uint64_t b) { return multiply_portable(a, b); }
constexpr Quotient divide(std::uint64_t high, std::uint64_t low, std::uint64_t d) {
  return divide_portable(high, low, d);
}
#endif

// The same division for a divisor used many times: with its reciprocal
// known, two multiplications and small corrections give the exact
// quotient and remainder (Möller and Granlund, "Improved division by
// invariant integers", 2011).
struct Divisor {
  std::uint64_t d;           // top bit set
  std::uint64_t reciprocal;  // floor((2^128 - 1) / d) - 2^64
};

constexpr Divisor divisor(std::uint64_t d) {
  return {d, divide(~d, ~std::uint64_t{0}, d).quotient};
}

constexpr Quotient divide(std::uint64_t high, std::uint64_t low, Divisor d) {
  const U128 p = multiply(d.reciprocal, high);
  std::uint64_t q0 = p.low + low;
  std::uint64_t q1 = p.high + high + (q0 < low ? 1 : 0) + 1;
  std::uint64_t r = low - q1 * d.d;
  // As likely as not: corrected with a mask rather than a branch.
  const std::uint64_t over = r > q0 ? ~std::uint64_t{0} : 0;
  q1 += over;
  r += d.d & over;
  if (r >= d.d) {
    ++q1;
    r -= d.d;
  }
  return {q1, r};
}

}  // namespace gridlet::wide
