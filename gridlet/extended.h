// SPDX-License-Identifier: MIT
// The number conversions compute in the 80-bit extended format: a 64-bit
// significand and a 15-bit exponent, every operation rounded to nearest,
// ties to even, with subnormals below the normal range. The arithmetic is
// done here in integers, so every CPU gives the same digits.
//
// Every value the conversions work on is non-negative (they apply the
// sign at the end), so the type holds magnitudes only: 0, subnormals,
// normals and infinity. NaN never arises and is not represented.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "gridlet/wide.h"

namespace gridlet {

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<float>::digits == 24,
              "cells are IEEE single precision");

struct ExtendedDivisor;

// The one rounding step of every operation and conversion: to nearest,
// ties to even. rest holds the bits dropped, aligned to its top, so that
// its top bit is worth half a unit of the last place kept and any other
// bit set means "more than nothing"; kept is what stays, of which only
// the last bit counts. Gives 1 when the kept part goes up by a unit.
// Rounding goes up as often as down, so it is worked out in arithmetic
// rather than branched on.
constexpr std::uint64_t rounds_up(std::uint64_t kept, std::uint64_t rest) {
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  return (static_cast<std::uint64_t>(rest > kHalf) |
          (static_cast<std::uint64_t>(rest == kHalf) & kept)) &
         1;
}

class Extended {
 public:
  // The value is significand × 2^(exponent - 63). A normal value has the
  // top bit of its significand set; a subnormal one has the smallest
  // exponent and that bit clear; 0 has a zero significand and the
  // smallest exponent, so that comparing (exponent, significand) orders
  // the values.
  static constexpr std::int32_t kMinExponent = -16382;
  static constexpr std::int32_t kMaxExponent = 16383;
  static constexpr std::int32_t kInfinityExponent = kMaxExponent + 1;
  static constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

  constexpr Extended() = default;

  // Exact: every integer below 2^64 has an extended value.
  // Implicit, so that 10 and a digit take part in the arithmetic as written.
  constexpr Extended(std::uint64_t whole)
      : Extended(whole == 0 ? Extended{} : normalised(whole, 63)) {}
  constexpr Extended(int whole) : Extended(static_cast<std::uint64_t>(whole)) {}  // whole >= 0

  // |v|, exactly, from v's stored bits or v. A float NaN is not a value
  // the conversions meet.
  static constexpr Extended from_bits(std::uint32_t bits) { return from_ieee(bits, kFloat); }
  static constexpr Extended from_float(float v) {
    return from_bits(std::bit_cast<std::uint32_t>(v));
  }
  static constexpr Extended from_double(double v) {
    return from_ieee(std::bit_cast<std::uint64_t>(v), kDouble);
  }

  // A value from its fields, which must already be in the form above.
  static constexpr Extended from_parts(std::uint64_t significand, std::int32_t exponent) {
    Extended x;
    x.significand_ = significand;
    x.exponent_ = exponent;
    return x;
  }
  static constexpr Extended infinity() { return from_parts(kTopBit, kInfinityExponent); }
  static constexpr Extended max() { return from_parts(~std::uint64_t{0}, kMaxExponent); }

  constexpr std::uint64_t significand() const { return significand_; }
  constexpr std::int32_t exponent() const { return exponent_; }
  constexpr bool is_zero() const { return significand_ == 0; }
  constexpr bool is_infinite() const { return exponent_ == kInfinityExponent; }

  // Rounded to single precision, ties to even, with float subnormals;
  // beyond the float range it is infinity. The float's stored bits come
  // from integers alone, so no floating-point unit is needed.
  constexpr std::uint32_t to_bits() const;
  constexpr float to_float() const { return std::bit_cast<float>(to_bits()); }

  friend constexpr Extended operator*(Extended a, Extended b);
  friend constexpr Extended operator/(Extended a, Extended b);
  friend constexpr Extended operator/(Extended a, const ExtendedDivisor& b);
  friend constexpr Extended operator+(Extended a, Extended b);
  friend constexpr bool operator==(Extended a, Extended b) = default;
  friend constexpr bool operator<(Extended a, Extended b) {
    return a.exponent_ != b.exponent_ ? a.exponent_ < b.exponent_ : a.significand_ < b.significand_;
  }
  friend constexpr bool operator>(Extended a, Extended b) { return b < a; }
  friend constexpr bool operator<=(Extended a, Extended b) { return !(b < a); }
  friend constexpr bool operator>=(Extended a, Extended b) { return !(a < b); }

  // a × b and a / b for finite non-zero a and b, b normal for the
  // quotient: the operators less their special values, for a caller that
  // knows its operands are none.
  static constexpr Extended finite_product(Extended a, Extended b);
  static constexpr Extended finite_quotient(Extended a, const ExtendedDivisor& b);

  // The exact value significand × 2^(exponent - 63), significand with its
  // top bit set, rounded into the format: the exponent may lie outside
  // the range and the bits below the significand are in rest, its top bit
  // worth half a unit, any other bit set meaning "more than nothing".
  static constexpr Extended rounded(std::uint64_t significand, std::uint64_t rest,
                                    std::int32_t exponent);

 private:
  struct Format {
    int fraction_bits;
    int exponent_bits;
  };
  static constexpr Format kFloat{23, 8};
  static constexpr Format kDouble{52, 11};

  // An exact normal value from any non-zero significand.
  static constexpr Extended normalised(std::uint64_t significand, std::int32_t exponent) {
    const int shift = std::countl_zero(significand);
    return from_parts(significand << shift, exponent - shift);
  }
  // A non-zero finite value as a normalised significand and an exponent
  // that may lie below the range (subnormals).
  struct Unpacked {
    std::uint64_t significand;
    std::int32_t exponent;
  };
  constexpr Unpacked unpacked() const {
    // Normal values, already in form, are the usual ones.
    if ((significand_ & kTopBit) != 0) [[likely]]
      return {significand_, exponent_};
    const int shift = std::countl_zero(significand_);
    return {significand_ << shift, exponent_ - shift};
  }
  static constexpr Extended from_ieee(std::uint64_t bits, Format f);
  template <class Significand>
  static constexpr Extended quotient(Extended a, std::uint64_t b_significand,
                                     std::int32_t b_exponent, Significand b);

  std::uint64_t significand_ = 0;
  std::int32_t exponent_ = kMinExponent;
};

// A normal divisor with the reciprocal of its significand, for the
// divisions by 10 and by powers of ten: the same quotient as the plain
// division, for two multiplications instead of a division.
struct ExtendedDivisor {
  Extended value;
  wide::Divisor significand;
  constexpr ExtendedDivisor() : ExtendedDivisor(Extended(1)) {}
  constexpr explicit ExtendedDivisor(Extended v)
      : value(v), significand(wide::divisor(v.significand())) {}
};

constexpr Extended Extended::from_ieee(std::uint64_t bits, Format f) {
  const std::uint64_t fraction_mask = (std::uint64_t{1} << f.fraction_bits) - 1;
  const std::uint64_t exponent_mask = (std::uint64_t{1} << f.exponent_bits) - 1;
  const std::int32_t bias = static_cast<std::int32_t>(exponent_mask >> 1);
  const std::uint64_t fraction = bits & fraction_mask;
  const auto biased = static_cast<std::int32_t>((bits >> f.fraction_bits) & exponent_mask);
  if (biased == static_cast<std::int32_t>(exponent_mask)) return infinity();
  if (biased == 0)
    return fraction == 0 ? Extended{} : normalised(fraction, 1 - bias - f.fraction_bits + 63);
  return from_parts((fraction | (fraction_mask + 1)) << (63 - f.fraction_bits), biased - bias);
}

constexpr Extended Extended::rounded(std::uint64_t significand, std::uint64_t rest,
                                     std::int32_t exponent) {
  if (exponent > kMaxExponent) return infinity();
  if (exponent < kMinExponent) {
    // Below the normal range the unit of the last place stays 2^-16445:
    // shift the bits down into rest, keeping every one dropped from rest
    // as a bit of "more than nothing".
    const std::int64_t shift = std::int64_t{kMinExponent} - exponent;
    const bool dropped = rest != 0;
    if (shift >= 64) {
      // Only a value from half the smallest subnormal up can round up, and
      // from exactly half only to an odd result: it rounds to 0, ties to
      // even. Above half is the top bit with anything more.
      const bool above_half = shift == 64 && (dropped || (significand << 1) != 0);
      return above_half ? from_parts(1, kMinExponent) : Extended{};
    }
    const auto s = static_cast<int>(shift);
    rest = (significand << (64 - s)) | (rest >> s) | (((rest << (64 - s)) != 0) ? 1 : 0);
    significand >>= s;
    exponent = kMinExponent;
  }
  const std::uint64_t sum = significand + rounds_up(significand, rest);
  // A subnormal rounded up to 2^63 is the smallest normal, already in form.
  if (sum != 0) return from_parts(sum, exponent);
  // All ones rounded up: the next power of two.
  if (exponent == kMaxExponent) return infinity();
  return from_parts(kTopBit, exponent + 1);
}

constexpr Extended operator*(Extended a, Extended b) {
  if (a.is_infinite() || b.is_infinite()) return Extended::infinity();
  if (a.is_zero() || b.is_zero()) return Extended{};
  return Extended::finite_product(a, b);
}

constexpr Extended Extended::finite_product(Extended a, Extended b) {
  const Extended::Unpacked x = a.unpacked();
  const Extended::Unpacked y = b.unpacked();
  const wide::U128 p = wide::multiply(x.significand, y.significand);
  // Both factors lie in [2^63, 2^64): the product in [2^126, 2^128).
  // Which of the two is as likely as not: shifted by arithmetic.
  const std::uint64_t top = p.high >> 63;
  const std::uint64_t shift = top ^ 1;
  const std::uint64_t significand = (p.high << shift) | ((p.low >> 63) & shift);
  return Extended::rounded(significand, p.low << shift,
                           x.exponent + y.exponent + static_cast<std::int32_t>(top));
}

// a / b for a finite non-zero a and a normal b whose significand divide
// takes: a quotient of 64 bits exactly, a·2^63 / b when a's significand
// is not below b's, else a·2^64 / b, and its remainder says where the
// rest lies: above, at or below a half.
template <class Significand>
constexpr Extended Extended::quotient(Extended a, std::uint64_t b_significand,
                                      std::int32_t b_exponent, Significand b) {
  const Unpacked x = a.unpacked();
  // x's significand is below b's as often as not: shifted by arithmetic.
  const std::uint64_t not_below = x.significand >= b_significand ? 1 : 0;
  const wide::Quotient q =
      wide::divide(x.significand >> not_below, (x.significand << 63) & (0 - not_below), b);
  const std::int32_t exponent = x.exponent - b_exponent - static_cast<std::int32_t>(not_below ^ 1);
  const std::uint64_t r = q.remainder;
  const bool half = r == b_significand - r;
  const bool at_least_half = r >= b_significand - r;
  const std::uint64_t rest = (at_least_half ? kTopBit : 0) | (r != 0 && !half ? 1 : 0);
  return rounded(q.quotient, rest, exponent);
}

constexpr Extended operator/(Extended a, Extended b) {
  if (a.is_infinite() || b.is_zero()) return Extended::infinity();
  if (a.is_zero() || b.is_infinite()) return Extended{};
  const Extended::Unpacked y = b.unpacked();
  return Extended::quotient(a, y.significand, y.exponent, y.significand);
}

constexpr Extended operator/(Extended a, const ExtendedDivisor& b) {
  if (a.is_infinite()) return Extended::infinity();
  if (a.is_zero()) return Extended{};
  return Extended::finite_quotient(a, b);
}

constexpr Extended Extended::finite_quotient(Extended a, const ExtendedDivisor& b) {
  return quotient(a, b.value.significand(), b.value.exponent(), b.significand);
}

constexpr Extended operator+(Extended a, Extended b) {
  if (a.is_infinite() || b.is_infinite()) return Extended::infinity();
  if (a.is_zero()) return b;
  if (b.is_zero()) return a;
  Extended::Unpacked x = a.unpacked();
  Extended::Unpacked y = b.unpacked();
  if (x.exponent < y.exponent) std::swap(x, y);
  // y's significand aligned below x's as 128 bits; what falls off the end
  // is kept as a bit of "more than nothing".
  const std::int64_t shift = std::int64_t{x.exponent} - y.exponent;
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  if (shift == 0) {
    high = y.significand;
  } else if (shift < 64) {
    high = y.significand >> shift;
    low = y.significand << (64 - shift);
  } else if (shift < 128) {
    const auto s = static_cast<int>(shift - 64);
    low = (y.significand >> s) | (s != 0 && (y.significand << (64 - s)) != 0 ? 1 : 0);
  } else {
    low = 1;
  }
  const std::uint64_t sum = x.significand + high;
  if (sum >= x.significand) return Extended::rounded(sum, low, x.exponent);
  // A carry out: one more bit at the top, the lowest one joins the rest.
  return Extended::rounded((sum >> 1) | Extended::kTopBit, (sum << 63) | (low >> 1) | (low & 1),
                           x.exponent + 1);
}

constexpr std::uint32_t Extended::to_bits() const {
  constexpr std::int32_t kFloatMinExponent = -126;
  constexpr std::int32_t kFloatMaxExponent = 127;
  constexpr std::uint32_t kInfinityBits = 0x7F800000u;
  constexpr int kDroppedBits = 63 - 23;
  // Below the normal float range the last place stays 2^-149: more bits
  // are dropped, up to all 64.
  std::int32_t exponent = exponent_;
  std::uint64_t significand = significand_;
  int dropped = kDroppedBits;
  if ((significand & kTopBit) == 0 || exponent < kFloatMinExponent || exponent > kFloatMaxExponent)
      [[unlikely]] {
    if (is_infinite() || exponent > kFloatMaxExponent) return kInfinityBits;
    if (is_zero()) return 0;
    const Unpacked u = unpacked();
    if (u.exponent < kFloatMinExponent) {
      const std::int64_t shift = kDroppedBits + (std::int64_t{kFloatMinExponent} - u.exponent);
      if (shift > 64) return 0;  // below half the smallest subnormal
      dropped = static_cast<int>(shift);
    }
    significand = u.significand;
    exponent = std::max(u.exponent, kFloatMinExponent);
  }
  const std::uint64_t kept = (significand >> (dropped - 1)) >> 1;
  const std::uint64_t mantissa = kept + rounds_up(kept, significand << (64 - dropped));
  // A normal mantissa carries the implicit bit 2^23 into the biased exponent,
  // and a rounding carry to 2^24 moves it on by one: the bits add up. A
  // subnormal one has no implicit bit, and its biased exponent is 0.
  const auto biased_less_one = static_cast<std::uint64_t>(exponent - kFloatMinExponent);
  const std::uint64_t bits = (biased_less_one << 23) + mantissa;
  if (bits >= kInfinityBits) return kInfinityBits;
  return static_cast<std::uint32_t>(bits);
}

// Powers of ten are built by square-and-multiply, and the two conversions
// build them in two different orders of steps; each keeps its own, since a
// product rounded at another point may differ in its last bit. Both are
// constexpr so that the tables below come from the very same operations
// as a power built at run time (the tests check that they agree).

// Number read: for each bit of k from the lowest, multiply the result by
// the base when the bit is set; square the base while a higher set bit
// remains.
constexpr Extended read_power_of_ten(unsigned k) {
  Extended result = 1;
  Extended base = 10;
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
constexpr Extended text_power_of_ten(unsigned k) {
  Extended result = 1;
  Extended base = 10;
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

template <std::size_t N, Extended (*power)(unsigned)>
constexpr std::array<Extended, N> power_table() {
  std::array<Extended, N> table{};
  for (std::size_t k = 0; k < N; ++k) table[k] = power(static_cast<unsigned>(k));
  return table;
}

template <std::size_t N>
constexpr std::array<ExtendedDivisor, N> divisor_table(const std::array<Extended, N>& powers) {
  std::array<ExtendedDivisor, N> table{};
  for (std::size_t k = 0; k < N; ++k) table[k] = ExtendedDivisor(powers[k]);
  return table;
}

// Decimal exponents of everyday numbers; larger ones are built when needed.
inline constexpr std::size_t kReadPowers = 128;
inline constexpr auto kReadPowerTable = power_table<kReadPowers, read_power_of_ten>();

// A single-precision value has a decimal exponent estimate of -44 to 38.
inline constexpr std::size_t kTextPowers = 48;
inline constexpr auto kTextPowerTable = power_table<kTextPowers, text_power_of_ten>();

}  // namespace gridlet
