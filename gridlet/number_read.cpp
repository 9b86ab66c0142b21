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

// The largest float, exactly.
constexpr Extended kFloatMax = Extended::from_float(std::numeric_limits<float>::max());

Extended power_of_ten(std::int32_t k) {
  const auto u = static_cast<unsigned>(k);
  return u < kReadPowers ? kReadPowerTable[u] : read_power_of_ten(u);
}

constexpr auto kReadDivisors = divisor_table(kReadPowerTable);
constexpr ExtendedDivisor kTenTo2466Divisor(kTenTo2466);

Extended divided_by_power_of_ten(Extended x, std::int32_t k) {
  const auto u = static_cast<unsigned>(k);
  return u < kReadPowers ? x / kReadDivisors[u] : x / read_power_of_ten(u);
}

// x × 10^e for kSmallestExponent <= e <= kLargestExponent.
Extended scaled(Extended x, std::int32_t e) {
  if (e > 0) return x * power_of_ten(e);
  if (e < 0) return divided_by_power_of_ten(x, -e);
  return x;
}

Extended value_of(Extended x, std::int32_t e) {
  // A zero mantissa is 0 whatever the exponent: only a non-zero one can
  // overflow.
  if (x == 0) return 0;
  if (e > kLargestExponent) return kInfinity;
  if (e >= kSmallestExponent) return scaled(x, e);
  x = x / kTenTo2466Divisor;
  e += kPrescaleExponent;
  if (e < kSmallestExponent) return 0;
  return scaled(x, e);
}

}  // namespace

bool Mantissa::accumulate_extended(int digit) {
  if (x.is_zero() && !full) x = leading;
  if (full) return false;
  const Extended next = x * 10 + digit;
  if (next > kExtendedMax) {
    full = true;
    return false;
  }
  x = next;
  return true;
}

float single_value(Extended x, std::int32_t e, bool negative) {
  const Extended magnitude = value_of(x, e);
  // Everything above the largest float, however far, is stored as the
  // largest float; the comparison also keeps the conversion in range.
  const float single = magnitude > kFloatMax ? std::numeric_limits<float>::max() : magnitude.to_float();
  return negative ? -single : single;
}

}  // namespace number_read_detail

namespace {

using number_read_detail::kFloatMax;
using number_read_detail::kReadDivisors;
using number_read_detail::single_value;

// A normal extended value as its fields, the exponent well inside the
// range; x × 10^k and x ÷ 10^k below are computed as operator* and
// operator/ compute them, less the branches such values never take.
struct Normal {
  std::uint64_t significand;
  std::int32_t exponent;
};

// Rounding goes up as often as down, so it is worked out in arithmetic
// rather than branched on: 1 when rest (half being half a unit) takes the
// last kept bits up, to nearest, ties to even.
constexpr std::uint64_t round_up(std::uint64_t rest, std::uint64_t half, std::uint64_t kept) {
  return (static_cast<std::uint64_t>(rest > half) | (static_cast<std::uint64_t>(rest == half) & kept)) & 1;
}

// Rounded to the 64-bit significand, ties to even, as Extended::rounded
// does within the range: a carry out of the top gives the next power of
// two.
constexpr Normal rounded_normal(std::uint64_t significand, std::uint64_t rest, std::int32_t exponent) {
  constexpr std::uint64_t kHalf = Extended::kTopBit;
  const std::uint64_t sum = significand + round_up(rest, kHalf, significand);
  return sum != 0 ? Normal{sum, exponent} : Normal{kHalf, exponent + 1};
}

constexpr Normal times(Normal x, Extended power) {
  const wide::U128 p = wide::multiply(x.significand, power.significand());
  const std::int32_t exponent = x.exponent + power.exponent();
  // Both factors lie in [2^63, 2^64): the product in [2^126, 2^128).
  // Which of the two is as likely as not: shifted by arithmetic.
  const std::uint64_t top = p.high >> 63;
  const std::uint64_t shift = top ^ 1;
  const std::uint64_t significand = (p.high << shift) | ((p.low >> 63) & shift);
  return rounded_normal(significand, p.low << shift, exponent + static_cast<std::int32_t>(top));
}

constexpr Normal divided(Normal x, const ExtendedDivisor& power) {
  const std::uint64_t d = power.value.significand();
  // x's significand is below d as often as not: shifted by arithmetic.
  const std::uint64_t not_below = x.significand >= d ? 1 : 0;
  const std::uint64_t high = x.significand >> not_below;
  const std::uint64_t low = (x.significand << 63) & (0 - not_below);
  const wide::Quotient q = wide::divide(high, low, power.significand);
  const std::uint64_t r = q.remainder;
  const bool half = r == d - r;
  const bool at_least_half = r >= d - r;
  const std::uint64_t rest = (at_least_half ? Extended::kTopBit : 0) | (r != 0 && !half ? 1 : 0);
  const std::int32_t exponent = x.exponent - power.value.exponent() - static_cast<std::int32_t>(1 - not_below);
  return rounded_normal(q.quotient, rest, exponent);
}

// The stored magnitude, as single_value gives it: the largest float above
// it, else rounded to single precision, ties to even.
float single_of(Normal v) {
  constexpr std::int32_t kFloatMaxExponent = 127;
  constexpr std::int32_t kFloatMinExponent = -126;
  constexpr int kDroppedBits = 63 - 23;
  constexpr std::uint64_t kHalf = std::uint64_t{1} << (kDroppedBits - 1);
  if (v.exponent > kFloatMaxExponent ||
      (v.exponent == kFloatMaxExponent && v.significand > kFloatMax.significand())) {
    return std::numeric_limits<float>::max();
  }
  if (v.exponent < kFloatMinExponent) return Extended::from_parts(v.significand, v.exponent).to_float();
  const std::uint64_t rest = v.significand & ((kHalf << 1) - 1);
  std::uint64_t mantissa = v.significand >> kDroppedBits;
  mantissa += round_up(rest, kHalf, mantissa);
  // The implicit bit 2^23 carries into the biased exponent, and so does a
  // rounding carry to 2^24.
  const auto biased_less_one = static_cast<std::uint64_t>(v.exponent - kFloatMinExponent);
  return std::bit_cast<float>(static_cast<std::uint32_t>((biased_less_one << 23) + mantissa));
}

// x × 10^e stored as single_value stores it, for the x a mantissa of at
// most 19 digits leaves in leading.
float leading_value(std::uint64_t leading, std::int32_t e, bool negative) {
  const auto k = static_cast<unsigned>(e < 0 ? -e : e);
  if (leading == 0 || k >= kReadPowers) return single_value(Extended(leading), e, negative);
  // From 1 to 2^64 times at most 10^127 or divided by it, the value stays
  // far inside the normal extended range: value_of takes none of its
  // other branches, and neither 0, infinity nor a subnormal arises in the
  // operation. For e = 0 the multiplication by 1 is exact, as leaving x
  // alone is.
  const int shift = std::countl_zero(leading);
  const Normal x{leading << shift, 63 - shift};
  const Normal magnitude = e >= 0 ? times(x, kReadPowerTable[k]) : divided(x, kReadDivisors[k]);
  const float single = single_of(magnitude);
  return negative ? -single : single;
}

// The usual number over memory, parsed and valued in one go: at most 19
// mantissa digits, so that accumulate keeps every one in leading (before
// each digit leading is below 10^18, within kLeadingLimit) and the
// decimal exponent counts only fraction digits, never saturating. Anything
// else (more digits, a failure) is left to the plain steps, which then
// start again from the first byte.
using number_read_detail::is_digit;
using number_read_detail::is_space;

constexpr int kMostLeadingDigits = 19;

class Bytes {
 public:
  explicit Bytes(std::string_view text)
      : begin_(reinterpret_cast<const unsigned char*>(text.data())), at_(begin_), end_(begin_ + text.size()) {}
  // The next byte, or -1 at the end.
  int peek() const { return at_ < end_ ? *at_ : -1; }
  void take(std::size_t count = 1) { at_ += count; }
  // Takes a sign if one comes; true for "-". Signs come as often as not,
  // so the taking is counted rather than branched on.
  bool take_sign() {
    const int c = peek();
    take(c == '+' || c == '-' ? 1 : 0);
    return c == '-';
  }
  std::size_t consumed() const { return static_cast<std::size_t>(at_ - begin_); }

 private:
  const unsigned char* begin_;
  const unsigned char* at_;
  const unsigned char* end_;
};

// Takes a run of digits into leading; returns how many, or more than
// kMostLeadingDigits once there are too many (leading is then of no use).
int take_digits(Bytes& in, std::uint64_t& leading, int before) {
  int count = 0;
  int c = in.peek();
  while (is_digit(c)) {
    leading = leading * 10 + static_cast<std::uint64_t>(c - '0');
    ++count;
    in.take();
    if (before + count > kMostLeadingDigits) break;
    c = in.peek();
  }
  return count;
}

// The exponent part after its letter, as the plain steps read it; false
// when no digit follows the letter and its sign (a failure).
bool take_exponent(Bytes& in, std::int32_t& e) {
  using namespace number_read_detail;
  const bool negative = in.take_sign();
  int c = in.peek();
  if (!is_digit(c)) return false;
  std::int32_t magnitude = 0;
  while (is_digit(c)) {
    if (magnitude < kExponentDigitsStop) magnitude = magnitude * 10 + (c - '0');
    in.take();
    c = in.peek();
  }
  // The mantissa leaves e in [-19, 0] and the magnitude stays below
  // 493200, so only a negative exponent can meet a bound, the lower one.
  e = std::clamp(e + (negative ? -magnitude : magnitude), -kExponentClamp, kExponentClamp);
  return true;
}

bool read_usual(std::string_view text, float& cell, std::size_t& consumed) {
  Bytes in(text);
  int c = in.peek();
  while (is_space(c)) {
    in.take();
    c = in.peek();
  }
  const bool negative = in.take_sign();
  std::uint64_t leading = 0;
  const int whole = take_digits(in, leading, 0);
  int fraction = 0;
  if (in.peek() == '.') {
    in.take();
    fraction = take_digits(in, leading, whole);
  }
  if (whole + fraction == 0 || whole + fraction > kMostLeadingDigits) return false;
  std::int32_t e = -fraction;
  c = in.peek();
  if (c == 'e' || c == 'E') {
    in.take();
    if (!take_exponent(in, e)) return false;
  }
  cell = leading_value(leading, e, negative);
  consumed = in.consumed();
  return true;
}

class MemorySource {
 public:
  explicit MemorySource(std::string_view text) : text_(text) {}
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  void take() { ++pos_; }
  std::size_t consumed() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

ReadStatus read_number(std::string_view text, float& cell, std::size_t& consumed) {
  if (read_usual(text, cell, consumed)) return ReadStatus::stored;
  MemorySource in(text);
  const ReadStatus status = read_number(in, cell);
  consumed = in.consumed();
  return status;
}

}  // namespace gridlet
