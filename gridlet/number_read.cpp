// SPDX-License-Identifier: MIT
#include "gridlet/number_read.h"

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
Extended by_table(Extended x, std::int32_t e, unsigned k) {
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

// x × 10^e for any exponent and x.
Extended value_of(Extended x, std::int32_t e) {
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

constexpr std::uint32_t kLargest = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
constexpr std::uint32_t kSign = 0x80000000u;

// A magnitude as stored: everything above the largest float, however far,
// is the largest float. The rounding is monotonic, so it rounds to the
// largest float or to infinity, and the bits of a float's magnitude order
// as its values do.
constexpr std::uint32_t stored_bits(float magnitude) {
  return std::min(std::bit_cast<std::uint32_t>(magnitude), kLargest);
}

// The stored magnitude of any x × 10^e, apart from the everyday one.
[[gnu::noinline]] std::uint32_t magnitude_apart(Extended x, std::int32_t e) {
  return stored_bits(value_of(x, e).to_float());
}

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

constexpr auto kReadReciprocals = [] {
  std::array<Reciprocal, kReadPowers> table{};
  for (std::size_t k = 1; k < kReadPowers; ++k) {
    const std::uint64_t d = kReadPowerTable[k].significand();
    const wide::Quotient upper = wide::divide(Extended::kTopBit, 0, d);
    const wide::Quotient lower = wide::divide(upper.remainder, 0, d);
    table[k] = {upper.quotient, lower.quotient};
  }
  return table;
}();

[[gnu::noinline]] Normal exact_quotient(Normal a, unsigned k) {
  const Extended exact =
      Extended::finite_quotient(Extended::from_parts(a.significand, a.exponent), kReadDivisors[k]);
  return {exact.significand(), exact.exponent()};
}

// The estimate lies below the quotient by less than five units of 2^-64
// of its last place: the reciprocal's floor costs less than two, the
// product's lowest word dropped less than two more, and the bit dropped
// below the fraction less than one. Bits below the last place within this
// margin under a half, or at a half, cannot tell the rounding.
constexpr std::uint64_t kEstimateMargin = 8;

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

[[gnu::noinline]] std::uint32_t bits_apart(Normal v) {
  return stored_bits(Extended::from_parts(v.significand, v.exponent).to_float());
}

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

// The stored magnitude of a mantissa, whose digits' value is `leading`
// while that is in use, times 10^e: in line for a non-zero leading, an
// exact integer below 2^64, with |e| within the table; the rest apart.
[[gnu::always_inline]] inline std::uint32_t magnitude_of(std::uint64_t leading, std::int32_t e,
                                                         const Mantissa* m) {
  const auto k = static_cast<unsigned>(e < 0 ? -e : e);
  if (leading == Mantissa::kOutOfUse || leading == 0 || k >= kReadPowers) [[unlikely]]
    return magnitude_apart(m != nullptr && m->extended ? m->x : Extended(leading), e);
  const int shift = std::countl_zero(leading);
  const Normal w{leading << shift, 63 - shift};
  if (e > 0) return single_bits(product(w, kReadPowerTable[k]));
  if (e < 0) return single_bits(quotient(w, k));
  return single_bits(w);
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

float single_value(Extended x, std::int32_t e, bool negative) {
  return std::bit_cast<float>(magnitude_apart(x, e) | (negative ? kSign : 0));
}

namespace {

constexpr int kMostLeadingDigits = 19;
constexpr int kWordBytes = 8;

// The white space bytes as bits of a word: 9 to 13 and 32.
constexpr std::uint64_t kSpaceBits = (std::uint64_t{1} << ' ') | (std::uint64_t{0x1F} << '\t');
constexpr bool is_space(int c) { return c <= ' ' && ((kSpaceBits >> c) & 1) != 0; }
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
  const std::uint64_t not_digit =
      ((word + 0x4646464646464646u) | (word - 0x3030303030303030u)) & kTops;
  return std::countr_zero(not_digit) / 8;
}

// How many of a word's bytes from the first on are white space, 0 to 8:
// on each byte's low seven bits, so that no carry crosses a byte, 9 to 13
// by two additions and the space by one; a top bit set is no space.
constexpr int spaces_in(std::uint64_t word) {
  const std::uint64_t low = word & kLow7;
  const std::uint64_t from_tab = low + 0x7777777777777777u;             // top bit: 9 or more
  const std::uint64_t past_return = low + 0x7272727272727272u;          // top bit: 14 or more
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
  return ((word & kPairs) * kHundredAndMillion + ((word >> 16) & kPairs) * kOneAndTenThousand) >>
         32;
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
  // Below 10^11 any word joins: no table to look at for the usual number.
  constexpr std::uint64_t kAnyWord = kPowersOfTen[kMostLeadingDigits - kWordBytes];
  return leading < kAnyWord ||
         leading < kPowersOfTen[static_cast<std::size_t>(kMostLeadingDigits - count)];
}

using Byte = const unsigned char*;

// The read in line keeps its state in a local, in registers; digits one
// at a time into the extended accumulator are apart, in the read's
// Mantissa, with leading and e handed over and back.
//
// The same scan runs two ways. The first scan of a number (kFirst) keeps
// nothing: where the number goes on past its piece, or needs more than 19
// digits, it stops as at the piece's end and takes nothing, and the read
// starts again from there with a state of its own that can stop and go
// on. So the everyday read needs no state in memory at all.

[[gnu::noinline]] void whole_digits_one_by_one(Mantissa& m, Byte p, Byte end) {
  for (; p != end && is_digit(*p); ++p) m.integer_digit(*p - '0');
}

[[gnu::noinline]] void fraction_digits_one_by_one(Mantissa& m, Byte p, Byte end) {
  for (; p != end && is_digit(*p); ++p) m.fraction_digit(*p - '0');
}

template <bool kFraction>
[[gnu::always_inline]] inline void digits_one_by_one(ReadState& s, Mantissa& m, Byte p, Byte end) {
  m.leading = s.leading;
  m.e = s.e;
  if (kFraction) {
    fraction_digits_one_by_one(m, p, end);
  } else {
    whole_digits_one_by_one(m, p, end);
  }
  s.leading = m.leading;
  s.e = m.e;
}

Byte digits_end(Byte p, Byte end) {
  while (p != end && is_digit(*p)) ++p;
  return p;
}

// A whole digit raises the exponent once the mantissa is full, and a
// fraction digit then leaves it alone: either is a count of digits, taken
// eight at a time however long the run.
template <bool kFraction, bool kFirst>
[[gnu::always_inline]] inline Byte digits_apart(ReadState& s, Mantissa* m, Byte p, Byte end) {
  while (end - p >= kWordBytes) {
    const std::uint64_t word = word_of(p);
    const int count = digits_in(word);
    if (joins_at_once(s.leading, count)) [[likely]] {
      s.leading =
          s.leading * kPowersOfTen[static_cast<std::size_t>(count)] + value_of_digits(word, count);
      if (kFraction) s.e = lowered(s.e, count);
    } else if (kFirst) {
      return end;
    } else if (m->full) {
      if (!kFraction) s.e = raised(s.e, count);
    } else {
      digits_one_by_one<kFraction>(s, *m, p, p + count);
    }
    p += count;
    if (count < kWordBytes) return p;
  }
  if (p == end || !is_digit(*p)) return p;
  if (kFirst) return end;
  digits_one_by_one<kFraction>(s, *m, p, end);
  return digits_end(p, end);
}

template <bool kFraction, bool kFirst>
[[gnu::always_inline]] inline Byte digits(ReadState& s, Mantissa* m, Byte p, Byte end) {
  const Byte run = p;
  const Byte after = digits_apart<kFraction, kFirst>(s, m, p, end);
  s.any_digit = s.any_digit | (after != run);
  return after;
}

// Digits past kExponentDigitsStop are taken and count for nothing, eight
// at a time.
[[gnu::always_inline]] inline Byte exponent_digits(ReadState& s, Byte p, Byte end) {
  for (; p != end && is_digit(*p) && s.magnitude < kExponentDigitsStop; ++p)
    s.magnitude = s.magnitude * 10 + (*p - '0');
  if (p == end || !is_digit(*p)) [[likely]]
    return p;
  while (end - p >= kWordBytes) {
    const int count = digits_in(word_of(p));
    p += count;
    if (count < kWordBytes) return p;
  }
  return digits_end(p, end);
}

// White space, eight bytes at a time once it runs past one byte, as a
// single space between numbers is the usual.
[[gnu::always_inline]] inline Byte past_space(Byte p, Byte end) {
  if (p != end && is_space(*p)) ++p;
  while (p != end && is_space(*p)) {
    if (end - p < kWordBytes) {
      ++p;
      continue;
    }
    const int count = spaces_in(word_of(p));
    p += count;
    if (count < kWordBytes) break;
  }
  return p;
}

[[gnu::always_inline]] inline ReadStatus store(const ReadState& s, const Mantissa* m, float& cell) {
  const std::int32_t e = s.exponent ? with_exponent(s.e, s.negative_exponent, s.magnitude) : s.e;
  cell = std::bit_cast<float>(magnitude_of(s.leading, e, m) | (s.negative ? kSign : 0));
  return ReadStatus::stored;
}

// Each part, met afresh, falls through to the next; a scan that stops at
// the end of its piece comes back to the part it stopped in. A piece past
// the first is never empty.
// `keep` and `m` are the read's own, null for the first scan.
template <bool kFirst>
[[gnu::always_inline]] inline Step scan_state(ReadState& s, ReadState* keep, Mantissa* m,
                                              std::string_view piece, float& cell) {
  const auto* const begin = reinterpret_cast<Byte>(piece.data());
  Byte const end = begin + piece.size();
  Byte p = begin;
  const auto taken = [begin, &p] { return static_cast<std::size_t>(p - begin); };
  const auto more = [&](Part part) {
    if (kFirst) return Step{0, false, ReadStatus::failed};
    s.part = part;
    *keep = s;
    return Step{taken(), false, ReadStatus::failed};
  };
  const auto ends = [&](ReadStatus status) { return Step{taken(), true, status}; };
  switch (s.part) {
    case Part::space:
      p = past_space(p, end);
      if (p == end) return more(Part::space);
      s.negative = *p == '-';
      if (is_sign(*p) && ++p == end) return more(Part::whole);
      [[fallthrough]];
    case Part::whole:
      p = digits<false, kFirst>(s, m, p, end);
      if (p == end) return more(Part::whole);
      s.point = *p == '.';
      if (s.point && ++p == end) return more(Part::fraction);
      [[fallthrough]];
    case Part::fraction:
      if (s.point) {
        p = digits<true, kFirst>(s, m, p, end);
        if (p == end) return more(Part::fraction);
      }
      if (!s.any_digit) return ends(ReadStatus::failed);
      if (*p != 'e' && *p != 'E') return ends(store(s, m, cell));
      s.exponent = true;
      if (++p == end) return more(Part::exponent_sign);
      [[fallthrough]];
    case Part::exponent_sign:
      s.negative_exponent = *p == '-';
      if (is_sign(*p) && ++p == end) return more(Part::exponent_digit);
      [[fallthrough]];
    case Part::exponent_digit:
      if (!is_digit(*p)) return ends(ReadStatus::failed);
      [[fallthrough]];
    case Part::exponent_digits:
      p = exponent_digits(s, p, end);
      if (p == end) return more(Part::exponent_digits);
      return ends(store(s, m, cell));
  }
  return ends(ReadStatus::failed);
}

}  // namespace

// A fresh read starts from the state every read starts from, which the
// compilers then fold into the scan.
Step NumberRead::first(std::string_view piece, float& cell) {
  ReadState s;
  return scan_state<true>(s, nullptr, nullptr, piece, cell);
}

Step NumberRead::start(std::string_view piece, float& cell) {
  ReadState s;
  return scan_state<false>(s, &state_, &mantissa_, piece, cell);
}

Step NumberRead::go_on(std::string_view piece, float& cell) {
  ReadState s = state_;
  return scan_state<false>(s, &state_, &mantissa_, piece, cell);
}

// What the text's end means where the read stands.
ReadStatus NumberRead::at_end(float& cell) {
  switch (state_.part) {
    case Part::whole:
    case Part::fraction:
      return state_.any_digit ? store(state_, &mantissa_, cell) : ReadStatus::failed_at_end;
    case Part::exponent_digits: return store(state_, &mantissa_, cell);
    case Part::space:
    case Part::exponent_sign:
    case Part::exponent_digit: break;
  }
  return ReadStatus::failed_at_end;
}

}  // namespace number_read_detail

}  // namespace gridlet
