// SPDX-License-Identifier: MIT
// The everyday number read in line, where each read of the data file
// starts: the bytes a number is made of, a word at a time, and the value
// of a mantissa of at most 19 digits. The rest of the read, which every
// text can reach, is in number_read.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "gridlet/extended.h"
#include "gridlet/wide.h"

namespace gridlet {

// failed: the stream takes failbit; failed_at_end: failbit and eofbit.
enum class ReadStatus { stored, failed, failed_at_end };

namespace number_read_detail {

// How far a scan of the text went: the bytes it took, and, once the
// number ended within them (at a byte looked at, not taken), how the read
// ends.
struct Step {
  std::size_t taken;
  bool ended;
  ReadStatus status;
};

inline constexpr std::uint32_t kLargest =
    std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
inline constexpr std::uint32_t kSign = 0x80000000u;

// A magnitude as stored: everything above the largest float, however far,
// is the largest float. The rounding is monotonic, so it rounds to the
// largest float or to infinity, and the bits of a float's magnitude order
// as its values do.
constexpr std::uint32_t stored_bits(std::uint32_t magnitude) {
  return std::min(magnitude, kLargest);
}

// The stored magnitude of any x × 10^e, apart from the everyday one.
std::uint32_t magnitude_apart(Extended x, std::int32_t e);

// ---- The everyday value, in line ----------------------------------------
//
// A mantissa of at most 19 digits is an integer w below 2^64 and the power
// of ten P_k one of the table's, so w × P_k is exact in 128 bits: one
// multiplication, then the two roundings, to the extended significand and
// to single precision. w / P_k is w times a 128-bit reciprocal of P_k's
// significand, whose error is far below the last bit of the quotient; only
// where the bits below it come within that error of a half is the quotient
// computed exactly, by division.

// A normal extended value as its significand and exponent: the value is
// significand × 2^(exponent - 63).
struct Normal {
  std::uint64_t significand;
  std::int32_t exponent;
};

// The normal value of the exact significand × 2^(exponent - 63) with the
// bits below it in rest, rounded to 64 bits: a carry out of all ones is
// the next power of two. The exponent stays far inside the range here.
[[gnu::always_inline]] constexpr Normal rounded_within(std::uint64_t significand,
                                                       std::uint64_t rest, std::int32_t exponent) {
  const std::uint64_t sum = significand + rounds_up(significand, rest);
  if (sum == 0) return {Extended::kTopBit, exponent + 1};
  return {sum, exponent};
}

[[gnu::always_inline]] constexpr Normal product(Normal a, Extended power) {
  const wide::U128 p = wide::multiply(a.significand, power.significand());
  // Both factors lie in [2^63, 2^64): the product in [2^126, 2^128).
  const std::uint64_t top = p.high >> 63;
  const std::uint64_t shift = top ^ 1;
  const std::uint64_t significand = (p.high << shift) | ((p.low >> 63) & shift);
  return rounded_within(significand, p.low << shift,
                        a.exponent + power.exponent() + static_cast<std::int32_t>(top));
}

// floor(2^191 / d) for the significand d of 10^k, k >= 1: below 2^128, as
// d is above 2^63.
struct Reciprocal {
  std::uint64_t high;
  std::uint64_t low;
};

inline constexpr auto kReadReciprocals = [] {
  std::array<Reciprocal, kReadPowers> table{};
  for (std::size_t k = 1; k < kReadPowers; ++k) {
    const std::uint64_t d = kReadPowerTable[k].significand();
    const wide::Quotient upper = wide::divide(Extended::kTopBit, 0, d);
    const wide::Quotient lower = wide::divide(upper.remainder, 0, d);
    table[k] = {upper.quotient, lower.quotient};
  }
  return table;
}();

// a / P_k by exact division, where the estimate below cannot tell.
Normal exact_quotient(Normal a, unsigned k);

// The estimate lies below the quotient by less than five units of 2^-64
// of its last place: the reciprocal's floor costs less than two, the
// product's lowest word dropped less than two more, and the bit dropped
// below the fraction less than one. Bits below the last place within this
// margin under a half, or at a half, cannot tell the rounding.
inline constexpr std::uint64_t kEstimateMargin = 8;

// a / P_k for a normal a and 1 <= k < kReadPowers: the quotient's 64 bits
// are a·2^63 / d when a is not below d, else a·2^64 / d, estimated from
// below by a × floor(2^191 / d), shifted down by 127 or 128 bits.
[[gnu::always_inline]] constexpr Normal quotient(Normal a, unsigned k) {
  const Extended power = kReadPowerTable[k];
  const std::uint64_t d = power.significand();
  const Reciprocal r = kReadReciprocals[k];
  const wide::U128 by_high = wide::multiply(a.significand, r.high);
  const std::uint64_t by_low = wide::multiply(a.significand, r.low).high;
  const std::uint64_t middle = by_high.low + by_low;
  const std::uint64_t top = by_high.high + (middle < by_low ? 1 : 0);
  const bool not_below = a.significand >= d;
  // The estimate, top·2^128 + middle·2^64, shifted down: its integer part
  // and the 64 bits of its fraction below it.
  const std::uint64_t whole = not_below ? top : (top << 1) | (middle >> 63);
  const std::uint64_t fraction = not_below ? middle : middle << 1;
  const std::int32_t exponent = a.exponent - power.exponent() - (not_below ? 0 : 1);
  constexpr std::uint64_t kHalf = Extended::kTopBit;
  if (fraction - (kHalf - kEstimateMargin) <= kEstimateMargin) [[unlikely]]
    return exact_quotient(a, k);
  // The estimate is below the quotient by less than the margin: a fraction
  // above a half is one of the quotient too, one below it less the margin
  // is below a half in the quotient.
  const std::uint64_t up = fraction > kHalf ? 1 : 0;
  const std::uint64_t sum = whole + up;
  if (sum == 0) return {Extended::kTopBit, exponent + 1};
  // The estimate may lie just below 2^63 where the quotient is 2^63 itself;
  // it then rounds up to it.
  return {sum, exponent};
}

// The stored bits of a normal value by the general conversion.
std::uint32_t bits_apart(Normal v);

// The stored bits of a normal value: in the normal single range by one
// rounding of its top 24 bits, else by the general conversion.
[[gnu::always_inline]] constexpr std::uint32_t single_bits(Normal v) {
  constexpr std::int32_t kFloatMinExponent = -126;
  constexpr std::int32_t kFloatMaxExponent = 127;
  constexpr int kDroppedBits = 63 - 23;
  if (v.exponent < kFloatMinExponent || v.exponent > kFloatMaxExponent) [[unlikely]]
    return bits_apart(v);
  const std::uint64_t kept = v.significand >> kDroppedBits;
  const std::uint64_t mantissa = kept + rounds_up(kept, v.significand << (64 - kDroppedBits));
  // The implicit bit and a rounding carry add into the biased exponent.
  const auto biased_less_one = static_cast<std::uint64_t>(v.exponent - kFloatMinExponent);
  const std::uint64_t bits = (biased_less_one << 23) + mantissa;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bits, kLargest));
}

// The stored magnitude of leading × 10^e, for a mantissa whose digits'
// value leading holds: in line for a non-zero one with |e| within the
// table; the rest apart.
[[gnu::always_inline]] inline std::uint32_t magnitude_of(std::uint64_t leading, std::int32_t e) {
  const auto k = static_cast<unsigned>(e < 0 ? -e : e);
  if (leading == 0 || k >= kReadPowers) [[unlikely]]
    return magnitude_apart(Extended(leading), e);
  const int shift = std::countl_zero(leading);
  const Normal w{leading << shift, 63 - shift};
  if (e > 0) return single_bits(product(w, kReadPowerTable[k]));
  if (e < 0) return single_bits(quotient(w, k));
  return single_bits(w);
}

inline constexpr int kMostLeadingDigits = 19;
inline constexpr int kWordBytes = 8;

// ---- The grammar's steps ------------------------------------------------
//
// A number is white space, an optional sign, digits with at most one point
// among or after them (one digit at least), and an optional exponent: the
// letter, an optional sign and one digit at least. The in-line look below
// and the general scan of number_read.cpp take the same steps, each from
// here; they differ only in where they stop.

// The white space bytes as bits of a word: 9 to 13 and 32.
inline constexpr std::uint64_t kSpaceBits =
    (std::uint64_t{1} << ' ') | (std::uint64_t{0x1F} << '\t');
constexpr bool is_space(int c) { return c <= ' ' && ((kSpaceBits >> c) & 1) != 0; }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_sign(int c) { return c == '+' || c == '-'; }
// The sign that negates, of the mantissa or of the exponent.
constexpr bool is_minus(int c) { return c == '-'; }
constexpr bool is_point(int c) { return c == '.'; }
// 'e' or 'E': the one bit between the two cases set.
constexpr bool is_exponent_letter(int c) { return (c | 0x20) == 'e'; }

// Exponent digits stop counting once X reaches this; the decimal exponent
// is then held within the clamp, whatever the length of the exponent.
inline constexpr std::int32_t kExponentDigitsStop = 49320;
inline constexpr std::int32_t kExponentClamp = 493200;

// The exponent's magnitude with one more digit.
constexpr std::int32_t exponent_joined(std::int32_t magnitude, int c) {
  return magnitude * 10 + (c - '0');
}

// The decimal exponent of a mantissa's e once the exponent part is read.
constexpr std::int32_t with_exponent(std::int32_t e, bool negative, std::int32_t magnitude) {
  return negative ? std::max(e - magnitude, -kExponentClamp)
                  : std::min(e + magnitude, kExponentClamp);
}

// Eight bytes as one word, the first in the lowest byte on any CPU (the
// compilers make one load of it where that is the CPU's order).
constexpr std::uint64_t word_of(const unsigned char* p) {
  const auto b = [p](int i) { return std::uint64_t{p[i]} << (8 * i); };
  return b(0) | b(1) | b(2) | b(3) | b(4) | b(5) | b(6) | b(7);
}

inline constexpr std::uint64_t kTops = 0x8080808080808080u;
inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;

// How many of a word's bytes from the first on are digits, 0 to 8. The top
// bit of a byte in the mask tells that it is no digit; carries and borrows
// only run upwards from a byte that is no digit, so the first such byte is
// always told right.
constexpr int digits_in(std::uint64_t word) {
  const std::uint64_t not_digit =
      ((word + 0x4646464646464646u) | (word - 0x3030303030303030u)) & kTops;
  return std::countr_zero(not_digit) / 8;
}

// The value of a word's first count digits, 0 <= count <= 8: moved to the
// top with zeros before them (in two shifts, as a count of 0 moves them
// out by 64 bits), then joined into pairs, fours and eights of digits by
// three multiplications.
constexpr std::uint64_t value_of_digits(std::uint64_t word, int count) {
  constexpr std::uint64_t kZeros = 0x3030303030303030u;
  constexpr std::uint64_t kPairs = 0x000000FF000000FFu;
  constexpr std::uint64_t kHundredAndMillion = 100 + (std::uint64_t{1000000} << 32);
  constexpr std::uint64_t kOneAndTenThousand = 1 + (std::uint64_t{10000} << 32);
  const int half_shift = 4 * (kWordBytes - count);
  word = ((word - kZeros) << half_shift) << half_shift;
  word = word * 10 + (word >> 8);
  return ((word & kPairs) * kHundredAndMillion + ((word >> 16) & kPairs) * kOneAndTenThousand) >>
         32;
}

// 10^0 to 10^19, the powers below 2^64.
inline constexpr auto kPowersOfTen = [] {
  std::array<std::uint64_t, kMostLeadingDigits + 1> powers{};
  std::uint64_t power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// The digits' value `leading` with count more digits of value `digits`
// after it, for a result below 2^64.
constexpr std::uint64_t joined(std::uint64_t leading, int count, std::uint64_t digits) {
  return leading * kPowersOfTen[static_cast<std::size_t>(count)] + digits;
}

using Byte = const unsigned char*;

// A run of white space from p on, a word at a time: apart, as the reads
// pass a single byte of it in line.
Byte past_space_run(Byte p, Byte end);

// ---- The everyday number, in line ---------------------------------------
//
// The first look at a number reads it straight through, when it lies
// well within its piece and its parts are the usual ones: at most 15
// digits before the point and 15 after it, 19 in all, and at most two
// exponent digits. Every other text (a failure too) is left to the general
// scan of number_read.cpp: this look then has not ended, and takes nothing
// but the white space of a long run, which no scan need pass again.

// The bytes the look may read from the number's first byte on: two words
// of digits, the point, two words more, and an exponent with its sign, its
// digits and the byte after them.
inline constexpr std::ptrdiff_t kEverydayReach = 5 * kWordBytes;

// A run of at most 15 digits from q on: their count and value; a count of
// 16 where the run may go on.
struct Run {
  int count;
  std::uint64_t value;
};

[[gnu::always_inline]] inline Run everyday_run(Byte q) {
  const std::uint64_t word = word_of(q);
  const int count = digits_in(word);
  if (count < kWordBytes) [[likely]]
    return {count, value_of_digits(word, count)};
  const std::uint64_t next = word_of(q + kWordBytes);
  const int more = digits_in(next);
  return {kWordBytes + more,
          joined(value_of_digits(word, kWordBytes), more, value_of_digits(next, more))};
}

// The number from the piece's start, its white space first.
[[gnu::always_inline]] inline Step everyday(std::string_view piece, float& cell) {
  const auto* const begin = reinterpret_cast<Byte>(piece.data());
  Byte const end = begin + piece.size();
  constexpr Step kLeft{0, false, ReadStatus::failed};
  // A single byte of white space between numbers is the usual.
  if (end - begin <= kEverydayReach) return kLeft;
  Byte p = begin + (is_space(*begin) ? 1 : 0);
  if (is_space(*p)) [[unlikely]] {
    p = past_space_run(p, end);
    if (end - p < kEverydayReach) return {static_cast<std::size_t>(p - begin), false, kLeft.status};
  }
  const bool negative = is_minus(*p);
  p += is_sign(*p) ? 1 : 0;
  const Run whole = everyday_run(p);
  p += whole.count;
  Run fraction{0, 0};
  if (is_point(*p)) {
    fraction = everyday_run(p + 1);
    p += 1 + fraction.count;
  }
  const int count = whole.count + fraction.count;
  // One comparison each: a count of 0 wraps round to the largest, and a
  // run goes on where either count has the bit of 16 set.
  constexpr int kRunOn = 2 * kWordBytes;
  if (static_cast<unsigned>(count - 1) >= kMostLeadingDigits ||
      ((whole.count | fraction.count) & kRunOn) != 0)
    return kLeft;
  const std::uint64_t leading = joined(whole.value, fraction.count, fraction.value);
  std::int32_t e = -fraction.count;
  if (is_exponent_letter(*p)) {
    const bool negative_exponent = is_minus(p[1]);
    p += is_sign(p[1]) ? 2 : 1;
    if (!is_digit(p[0])) return kLeft;
    std::int32_t magnitude = exponent_joined(0, p[0]);
    if (is_digit(p[1])) {
      if (is_digit(p[2])) return kLeft;
      magnitude = exponent_joined(magnitude, p[1]);
      ++p;
    }
    ++p;
    // As with_exponent, whose clamp two digits never reach (a call of it
    // here costs the compilers a register).
    e = negative_exponent ? e - magnitude : e + magnitude;
  }
  cell = std::bit_cast<float>(magnitude_of(leading, e) | (negative ? kSign : 0));
  return Step{static_cast<std::size_t>(p - begin), true, ReadStatus::stored};
}

}  // namespace number_read_detail

}  // namespace gridlet
