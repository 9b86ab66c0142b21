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

}  // namespace

// The stored magnitude of any x × 10^e, apart from the everyday one.
[[gnu::noinline]] std::uint32_t magnitude_apart(Extended x, std::int32_t e) {
  return stored_bits(value_of(x, e).to_bits());
}

[[gnu::noinline]] Normal exact_quotient(Normal a, unsigned k) {
  const Extended exact =
      Extended::finite_quotient(Extended::from_parts(a.significand, a.exponent), kReadDivisors[k]);
  return {exact.significand(), exact.exponent()};
}

[[gnu::noinline]] std::uint32_t bits_apart(Normal v) {
  return stored_bits(Extended::from_parts(v.significand, v.exponent).to_bits());
}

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

// The scan keeps its state in a local, in registers; digits one at a time
// into the extended accumulator are apart, in the read's Mantissa, with
// leading and e handed over and back.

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
template <bool kFraction>
[[gnu::always_inline]] inline Byte digits_apart(ReadState& s, Mantissa* m, Byte p, Byte end) {
  while (end - p >= kWordBytes) {
    const std::uint64_t word = word_of(p);
    const int count = digits_in(word);
    if (joins_at_once(s.leading, count)) [[likely]] {
      s.leading = joined(s.leading, count, value_of_digits(word, count));
      if (kFraction) s.e = lowered(s.e, count);
    } else if (m->full) {
      if (!kFraction) s.e = raised(s.e, count);
    } else {
      digits_one_by_one<kFraction>(s, *m, p, p + count);
    }
    p += count;
    if (count < kWordBytes) return p;
  }
  if (p == end || !is_digit(*p)) return p;
  digits_one_by_one<kFraction>(s, *m, p, end);
  return digits_end(p, end);
}

template <bool kFraction>
[[gnu::always_inline]] inline Byte digits(ReadState& s, Mantissa* m, Byte p, Byte end) {
  const Byte run = p;
  const Byte after = digits_apart<kFraction>(s, m, p, end);
  s.any_digit = s.any_digit | (after != run);
  return after;
}

// Digits past kExponentDigitsStop are taken and count for nothing, eight
// at a time.
[[gnu::always_inline]] inline Byte exponent_digits(ReadState& s, Byte p, Byte end) {
  for (; p != end && is_digit(*p) && s.magnitude < kExponentDigitsStop; ++p)
    s.magnitude = exponent_joined(s.magnitude, *p);
  if (p == end || !is_digit(*p)) [[likely]]
    return p;
  while (end - p >= kWordBytes) {
    const int count = digits_in(word_of(p));
    p += count;
    if (count < kWordBytes) return p;
  }
  return digits_end(p, end);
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

}  // namespace

[[gnu::noinline]] Byte past_space_run(Byte p, Byte end) {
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

namespace {

// White space, eight bytes at a time once it runs past one byte, as a
// single space between numbers is the usual.
[[gnu::always_inline]] inline Byte past_space(Byte p, Byte end) {
  if (p != end && is_space(*p)) ++p;
  if (p != end && is_space(*p)) [[unlikely]]
    return past_space_run(p, end);
  return p;
}

[[gnu::always_inline]] inline ReadStatus store(const ReadState& s, const Mantissa* m, float& cell) {
  const std::int32_t e = s.exponent ? with_exponent(s.e, s.negative_exponent, s.magnitude) : s.e;
  const std::uint32_t magnitude =
      m->extended ? magnitude_apart(m->x, e) : magnitude_of(s.leading, e);
  cell = std::bit_cast<float>(magnitude | (s.negative ? kSign : 0));
  return ReadStatus::stored;
}

// Each part, met afresh, falls through to the next; a scan that stops at
// the end of its piece comes back to the part it stopped in. A piece past
// the first is never empty.
// `keep` and `m` are the read's own.
[[gnu::always_inline]] inline Step scan_state(ReadState& s, ReadState* keep, Mantissa* m,
                                              std::string_view piece, float& cell) {
  const auto* const begin = reinterpret_cast<Byte>(piece.data());
  Byte const end = begin + piece.size();
  Byte p = begin;
  const auto taken = [begin, &p] { return static_cast<std::size_t>(p - begin); };
  const auto more = [&](Part part) {
    s.part = part;
    *keep = s;
    return Step{taken(), false, ReadStatus::failed};
  };
  const auto ends = [&](ReadStatus status) { return Step{taken(), true, status}; };
  switch (s.part) {
    case Part::space:
      p = past_space(p, end);
      if (p == end) return more(Part::space);
      s.negative = is_minus(*p);
      if (is_sign(*p) && ++p == end) return more(Part::whole);
      [[fallthrough]];
    case Part::whole:
      p = digits<false>(s, m, p, end);
      if (p == end) return more(Part::whole);
      s.point = is_point(*p);
      if (s.point && ++p == end) return more(Part::fraction);
      [[fallthrough]];
    case Part::fraction:
      if (s.point) {
        p = digits<true>(s, m, p, end);
        if (p == end) return more(Part::fraction);
      }
      if (!s.any_digit) return ends(ReadStatus::failed);
      if (!is_exponent_letter(*p)) return ends(store(s, m, cell));
      s.exponent = true;
      if (++p == end) return more(Part::exponent_sign);
      [[fallthrough]];
    case Part::exponent_sign:
      s.negative_exponent = is_minus(*p);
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

Step NumberRead::start(std::string_view piece, float& cell) {
  ReadState s;
  return scan_state(s, &state_, &mantissa_, piece, cell);
}

Step NumberRead::go_on(std::string_view piece, float& cell) {
  ReadState s = state_;
  return scan_state(s, &state_, &mantissa_, piece, cell);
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
