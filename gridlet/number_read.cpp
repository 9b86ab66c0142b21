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

constexpr int kMostLeadingDigits = 19;
constexpr int kWordBytes = 8;

constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_sign(int c) { return c == '+' || c == '-'; }

// Eight bytes as one word, the first in the lowest byte on any CPU (the
// compilers make one load of it where that is the CPU's order).
constexpr std::uint64_t word_of(const unsigned char* p) {
  const auto b = [p](int i) { return std::uint64_t{p[i]} << (8 * i); };
  return b(0) | b(1) | b(2) | b(3) | b(4) | b(5) | b(6) | b(7);
}

constexpr std::uint64_t kTops = 0x8080808080808080u;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;

// How many of a word's bytes from the first on are digits, 0 to 8. The top
// bit of a byte in the mask tells that it is no digit; carries and borrows
// only run upwards from a byte that is no digit, so the first such byte is
// always told right.
constexpr int digits_in(std::uint64_t word) {
  const std::uint64_t not_digit = ((word + 0x4646464646464646u) | (word - 0x3030303030303030u)) & kTops;
  return std::countr_zero(not_digit) / 8;
}

// How many of a word's bytes from the first on are white space, 0 to 8:
// on each byte's low seven bits, so that no carry crosses a byte, 9 to 13
// by two additions and the space by one; a top bit set is no space.
constexpr int spaces_in(std::uint64_t word) {
  const std::uint64_t low = word & kLow7;
  const std::uint64_t from_tab = low + 0x7777777777777777u;       // top bit: 9 or more
  const std::uint64_t past_return = low + 0x7272727272727272u;    // top bit: 14 or more
  const std::uint64_t not_blank = (low ^ 0x2020202020202020u) + kLow7;  // top bit: not 32
  const std::uint64_t space = ((from_tab & ~past_return) | ~not_blank) & kTops;
  return std::countr_zero((word | ~space) & kTops) / 8;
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

// Count digits join leading at once while it stays below
// 10^(19 - count): the result is then below 10^19, and before each of
// the digits leading was below 10^18, within kLeadingLimit, so each
// digit one at a time would have gone into leading too, to the same
// value.
constexpr bool joins_at_once(std::uint64_t leading, int count) {
  return leading < kPowersOfTen[static_cast<std::size_t>(kMostLeadingDigits - count)];
}

}  // namespace

// A whole digit raises the exponent once the mantissa is full, and a
// fraction digit then leaves it alone: either is a count of digits, taken
// eight at a time however long the run.
NumberRead::Byte NumberRead::whole_digits(Byte p, Byte end) {
  while (end - p >= kWordBytes) {
    const std::uint64_t word = word_of(p);
    const int count = digits_in(word);
    if (joins_at_once(mantissa_.leading, count)) [[likely]] {
      mantissa_.leading = mantissa_.leading * kPowersOfTen[static_cast<std::size_t>(count)] +
                          value_of_digits(word, count);
    } else if (mantissa_.full) {
      mantissa_.e = raised(mantissa_.e, count);
    } else {
      for (int i = 0; i < count; ++i) mantissa_.integer_digit(p[i] - '0');
    }
    any_digit_ = any_digit_ || count > 0;
    p += count;
    if (count < kWordBytes) return p;
  }
  for (; p != end && is_digit(*p); ++p) {
    mantissa_.integer_digit(*p - '0');
    any_digit_ = true;
  }
  return p;
}

NumberRead::Byte NumberRead::fraction_digits(Byte p, Byte end) {
  while (end - p >= kWordBytes) {
    const std::uint64_t word = word_of(p);
    const int count = digits_in(word);
    if (joins_at_once(mantissa_.leading, count)) [[likely]] {
      mantissa_.leading = mantissa_.leading * kPowersOfTen[static_cast<std::size_t>(count)] +
                          value_of_digits(word, count);
      mantissa_.e = lowered(mantissa_.e, count);
    } else if (!mantissa_.full) {
      for (int i = 0; i < count; ++i) mantissa_.fraction_digit(p[i] - '0');
    }
    any_digit_ = any_digit_ || count > 0;
    p += count;
    if (count < kWordBytes) return p;
  }
  for (; p != end && is_digit(*p); ++p) {
    mantissa_.fraction_digit(*p - '0');
    any_digit_ = true;
  }
  return p;
}

// Digits past kExponentDigitsStop are taken and count for nothing.
NumberRead::Byte NumberRead::exponent_digits(Byte p, Byte end) {
  for (; p != end && is_digit(*p) && magnitude_ < kExponentDigitsStop; ++p) magnitude_ = magnitude_ * 10 + (*p - '0');
  while (end - p >= kWordBytes) {
    const int count = digits_in(word_of(p));
    p += count;
    if (count < kWordBytes) return p;
  }
  while (p != end && is_digit(*p)) ++p;
  return p;
}

ReadStatus NumberRead::store(float& cell) {
  if (exponent_) mantissa_.apply_exponent(negative_exponent_, magnitude_);
  cell = stored_value(mantissa_.value(), mantissa_.e, negative_);
  return ReadStatus::stored;
}

// Each part, met afresh, falls through to the next; a scan that stops at
// the end of its piece comes back to the part it stopped in. A piece past
// the first is never empty.
Step NumberRead::scan(std::string_view piece, float& cell) {
  const auto* const begin = reinterpret_cast<Byte>(piece.data());
  Byte const end = begin + piece.size();
  Byte p = begin;
  const auto taken = [begin, &p] { return static_cast<std::size_t>(p - begin); };
  const auto more = [&](Part part) {
    part_ = part;
    return Step{taken(), false, ReadStatus::failed};
  };
  const auto ends = [&](ReadStatus status) { return Step{taken(), true, status}; };
  switch (part_) {
    case Part::space:
      while (p != end && is_space(*p)) {
        if (end - p < kWordBytes) {
          ++p;
          continue;
        }
        const int count = spaces_in(word_of(p));
        p += count;
        if (count < kWordBytes) break;
      }
      if (p == end) return more(Part::space);
      negative_ = *p == '-';
      if (is_sign(*p) && ++p == end) return more(Part::whole);
      [[fallthrough]];
    case Part::whole:
      p = whole_digits(p, end);
      if (p == end) return more(Part::whole);
      point_ = *p == '.';
      if (point_ && ++p == end) return more(Part::fraction);
      [[fallthrough]];
    case Part::fraction:
      if (point_) {
        p = fraction_digits(p, end);
        if (p == end) return more(Part::fraction);
      }
      if (!any_digit_) return ends(ReadStatus::failed);
      if (*p != 'e' && *p != 'E') return ends(store(cell));
      exponent_ = true;
      if (++p == end) return more(Part::exponent_sign);
      [[fallthrough]];
    case Part::exponent_sign:
      negative_exponent_ = *p == '-';
      if (is_sign(*p) && ++p == end) return more(Part::exponent_digit);
      [[fallthrough]];
    case Part::exponent_digit:
      if (!is_digit(*p)) return ends(ReadStatus::failed);
      [[fallthrough]];
    case Part::exponent_digits:
      p = exponent_digits(p, end);
      if (p == end) return more(Part::exponent_digits);
      return ends(store(cell));
  }
  return ends(ReadStatus::failed);
}

// What the text's end means where the read stands.
ReadStatus NumberRead::at_end(float& cell) {
  switch (part_) {
    case Part::whole:
    case Part::fraction:
      return any_digit_ ? store(cell) : ReadStatus::failed_at_end;
    case Part::exponent_digits:
      return store(cell);
    case Part::space:
    case Part::exponent_sign:
    case Part::exponent_digit:
      break;
  }
  return ReadStatus::failed_at_end;
}

}  // namespace number_read_detail

}  // namespace gridlet
