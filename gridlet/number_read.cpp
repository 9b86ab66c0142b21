// SPDX-License-Identifier: MIT
#include "number_read.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace gridlet {

namespace number_read_detail {

namespace {

// Decimal exponents whose power of ten is built as it stands; outside them
// the value overflows (above) or is first brought up by 10^2466 (below).
constexpr std::int32_t kLargestExponent = 4932;
constexpr std::int32_t kSmallestExponent = -4931;
constexpr std::int32_t kPrescaleExponent = 2466;

constexpr Extended kInfinity = Extended::infinity();

constexpr auto kReadDivisors = divisor_table(kReadPowerTable);
constexpr ExtendedDivisor kTenTo2466Divisor(kTenTo2466);

// x × 10^e for a non-zero x and |e| = k below kReadPowers: by the tables.
// This, the digit runs and the stored value are asked to be in line: left
// to themselves, the compilers make calls of them, which cost the read in
// place about a tenth of its instructions. The rarer exponents stay apart.
[[gnu::always_inline]] inline Extended by_table(Extended x, std::int32_t e, unsigned k) {
  if (e > 0) return Extended::finite_product(x, kReadPowerTable[k]);
  if (e < 0) return Extended::finite_quotient(x, kReadDivisors[k]);
  return x;
}

// The same for kSmallestExponent <= e <= kLargestExponent: by the tables
// for everyday exponents, else by a power built for it.
Extended scaled(Extended x, std::int32_t e) {
  const auto k = static_cast<unsigned>(e < 0 ? -e : e);
  if (k >= kReadPowers) return e > 0 ? x * read_power_of_ten(k) : x / read_power_of_ten(k);
  return by_table(x, e, k);
}

// The same for any exponent and x, apart from the everyday case.
[[gnu::noinline]] Extended value_beyond_the_table(Extended x, std::int32_t e) {
  // A zero mantissa is 0 whatever the exponent: only a non-zero one can
  // overflow.
  if (x.is_zero()) return 0;
  if (e > kLargestExponent) return kInfinity;
  if (e >= kSmallestExponent) return scaled(x, e);
  x = x / kTenTo2466Divisor;
  e += kPrescaleExponent;
  if (e < kSmallestExponent) return 0;
  return scaled(x, e);
}

// x × 10^e: the everyday case, a non-zero x with an exponent within the
// tables, stays in line with the caller; the rest is apart.
Extended value_of(Extended x, std::int32_t e) {
  const auto k = static_cast<unsigned>(e < 0 ? -e : e);
  if (!x.is_zero() && k < kReadPowers) [[likely]] return by_table(x, e, k);
  return value_beyond_the_table(x, e);
}

}  // namespace

bool Mantissa::accumulate_extended(int digit) {
  if (!extended) {
    x = leading;
    extended = true;
    leading = kOutOfUse;
  }
  if (full) return false;
  const Extended next = x * 10 + digit;
  if (next > Extended::max()) {
    full = true;
    return false;
  }
  x = next;
  return true;
}

namespace {

// single_value, for the read in place to have in line.
[[gnu::always_inline]] inline float stored_value(Extended x, std::int32_t e, bool negative) {
  constexpr std::uint32_t kLargest = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
  constexpr std::uint32_t kSign = 0x80000000u;
  // Everything above the largest float, however far, is stored as the
  // largest float: the rounding is monotonic, so it rounds to the largest
  // float or to infinity, and the bits of a float's magnitude order as its
  // values do.
  const std::uint32_t magnitude = std::min(std::bit_cast<std::uint32_t>(value_of(x, e).to_float()), kLargest);
  return std::bit_cast<float>(magnitude | (negative ? kSign : 0));
}

}  // namespace

float single_value(Extended x, std::int32_t e, bool negative) { return stored_value(x, e, negative); }

namespace {

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr int kMostLeadingDigits = 19;

// Bytes that may go on with a number, whatever part of it came before.
constexpr bool may_continue(unsigned char c) {
  return is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

constexpr int kWordBytes = 8;

// Eight bytes as one word, the first in the lowest byte on any CPU (the
// compilers make one load of it where that is the CPU's order).
constexpr std::uint64_t word_of(const unsigned char* p) {
  const auto b = [p](int i) { return std::uint64_t{p[i]} << (8 * i); };
  return b(0) | b(1) | b(2) | b(3) | b(4) | b(5) | b(6) | b(7);
}

// How many of a word's bytes from the first on are digits, 0 to 8. The top
// bit of a byte in the mask tells that it is no digit; carries and borrows
// only run upwards from a byte that is no digit, so the first such byte is
// always told right.
constexpr int digits_in(std::uint64_t word) {
  constexpr std::uint64_t kTops = 0x8080808080808080u;
  const std::uint64_t not_digit = ((word + 0x4646464646464646u) | (word - 0x3030303030303030u)) & kTops;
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
  return ((word & kPairs) * kHundredAndMillion + ((word >> 16) & kPairs) * kOneAndTenThousand) >> 32;
}

// 10^0 to 10^19, the powers below 2^64.
constexpr auto kPowersOfTen = [] {
  std::array<std::uint64_t, kMostLeadingDigits + 1> powers{};
  std::uint64_t power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// A run of digits in place, taken into a value eight bytes at a time: the
// byte after it and the value, which is of no use once the digits are
// more than 19. Nothing (a null end) when the bytes held end within eight
// bytes of the run's end, before it can be told.
struct Run {
  const unsigned char* end;
  std::uint64_t value;
};

[[gnu::always_inline]] constexpr Run digit_run(const unsigned char* p, const unsigned char* end, std::uint64_t value) {
  while (end - p >= kWordBytes) {
    const std::uint64_t word = word_of(p);
    const int count = digits_in(word);
    value = value * kPowersOfTen[static_cast<std::size_t>(count)] + value_of_digits(word, count);
    p += count;
    if (count < kWordBytes) return {p, value};
  }
  return {nullptr, value};
}

constexpr bool is_sign(int c) { return c == '+' || c == '-'; }

}  // namespace

// With at most kMostLeadingDigits digits, accumulate keeps every one in
// leading (before each digit leading is below 10^18, within kLeadingLimit)
// and the decimal exponent counts only fraction digits, never saturating:
// the mantissa the steps make, without their checks. Any byte other than
// the steps' own ends the scan where they would stop too, except a CR
// (looked past below) and a Ctrl-Z, which also ends the number for them.
bool read_in_place(std::string_view held, float& cell, std::size_t& consumed) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(held.data());
  const unsigned char* const end = begin + held.size();
  const unsigned char* p = begin;
  while (p != end && is_space(*p)) ++p;
  if (end - p < kWordBytes) return false;
  const bool negative = *p == '-';
  // Signs come as often as not: taken by arithmetic.
  p += is_sign(*p) ? 1 : 0;
  const Run whole = digit_run(p, end, 0);
  if (whole.end == nullptr) return false;
  // The fraction's digits are taken apart from the whole ones and joined
  // after, so that neither waits on the other's multiplications.
  Run digits{whole.end, 0};
  if (*whole.end == '.') {
    digits = digit_run(whole.end + 1, end, 0);
    if (digits.end == nullptr) return false;
  }
  const std::ptrdiff_t fraction = digits.end - whole.end - (digits.end == whole.end ? 0 : 1);
  const std::ptrdiff_t count = (whole.end - p) + fraction;
  if (count == 0 || count > kMostLeadingDigits) return false;
  Mantissa mantissa;
  mantissa.leading = whole.value * kPowersOfTen[static_cast<std::size_t>(fraction)] + digits.value;
  mantissa.e = -static_cast<std::int32_t>(fraction);
  p = digits.end;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (p == end) return false;
    const bool negative_exponent = *p == '-';
    p += is_sign(*p) ? 1 : 0;
    if (p == end || !is_digit(*p)) return false;
    std::int32_t magnitude = 0;
    for (; p != end && is_digit(*p); ++p)
      if (magnitude < kExponentDigitsStop) magnitude = magnitude * 10 + (*p - '0');
    mantissa.apply_exponent(negative_exponent, magnitude);
  }
  // The steps pass over CR bytes and stop at the byte after them, which
  // must then be held and unable to go on with the number; the CR bytes
  // are taken, as the steps take them.
  if (p == end) return false;
  if (*p == kCarriageReturn) {
    while (p != end && *p == kCarriageReturn) ++p;
    if (p == end || may_continue(*p)) return false;
  }
  cell = stored_value(Extended(mantissa.leading), mantissa.e, negative);
  consumed = static_cast<std::size_t>(p - begin);
  return true;
}

}  // namespace number_read_detail

}  // namespace gridlet
