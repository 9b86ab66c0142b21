// SPDX-License-Identifier: MIT
#include "gridlet/number_text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "gridlet/extended.h"

namespace gridlet {

namespace {

constexpr int kSignificandBits = 23;  // stored fraction bits of a float
constexpr int kExponentBias = 127;
constexpr int kSubnormalExponent = -149;  // 2^-149, the lowest bit of a subnormal
constexpr std::uint32_t kExponentMask = 0xFF;
constexpr std::uint32_t kFractionMask = 0x7FFFFF;
constexpr std::uint32_t kSignBit = 0x80000000u;
constexpr std::uint32_t kInfinityBits = 0x7F800000u;

// log10(2) as 2466 / 8192: exact enough to be off by at most one, which
// the correction step mends.
constexpr std::int32_t kLog10Of2Numerator = 2466;
constexpr std::int32_t kLog10Of2Denominator = 8192;

constexpr std::size_t kDecimals = 4;
// Half a unit of the last decimal, as the double nearest it (0.00005 for
// four decimals): the quotient of two exact doubles, correctly rounded.
constexpr double half_last_decimal() {
  double unit = 1;
  for (std::size_t i = 0; i < kDecimals; ++i) unit *= 10;
  return 0.5 / unit;
}
constexpr Extended kHalfLastDecimal = Extended::from_double(half_last_decimal());
// The sign, a digit, the point, the decimals and an exponent of two digits.
static_assert(3 + kDecimals + 4 <= kNumberTextCapacity);
constexpr Extended kOne = 1;
constexpr Extended kTen = 10;

constexpr std::uint32_t kTwoDigits = 100;

// The b with 2^b <= |v| < 2^(b+1), for a finite non-zero v's bits.
int binary_exponent(std::uint32_t bits) {
  const std::uint32_t biased = (bits >> kSignificandBits) & kExponentMask;
  if (biased != 0) return static_cast<int>(biased) - kExponentBias;
  const std::uint32_t fraction = bits & kFractionMask;
  return kSubnormalExponent + (31 - std::countl_zero(fraction));
}

// 10^k, k >= 0, as the number text builds it.
Extended power_of_ten(std::int32_t k) {
  const auto u = static_cast<unsigned>(k);
  return u < kTextPowers ? kTextPowerTable[u] : text_power_of_ten(u);
}

constexpr auto kTextDivisors = divisor_table(kTextPowerTable);
constexpr ExtendedDivisor kTenDivisor(kTen);

constexpr int kSignificandTop = 63;  // the top bit of an extended significand

// x × 10 for 0 <= x < 1 held as a 64-bit binary fraction: the integer
// part goes to digit, the new fraction is returned. When round is set, the
// product is rounded to 64 significant bits as the extended multiplication
// rounds it: an integer part of n bits leaves room for 64 - n fraction
// bits, and the n below them are dropped.
template <bool round>
std::uint64_t times_ten(std::uint64_t fraction, int& digit) {
  const wide::U128 product = wide::multiply(fraction, 10);
  std::uint64_t high = product.high;
  std::uint64_t low = product.low;
  if constexpr (round) {
    const auto n = static_cast<int>(std::bit_width(high));  // at most 4: high <= 9
    const std::uint64_t unit = std::uint64_t{1} << n;
    const std::uint64_t kept = low & ~(unit - 1);
    const std::uint64_t sum = kept + (rounds_up(low >> n, (low << (63 - n)) << 1) << n);
    high += sum < kept ? 1 : 0;
    low = sum;
  }
  digit = static_cast<int>(high);
  return low;
}

// Only the first products can need rounding. The first fraction has as
// many bits as x had below its point, at most 63, so its lowest bit set is
// 2^-63 or above; each product by 10 moves that bit up by one. A product
// with an integer part of n <= 4 bits keeps 64 - n fraction bits, so from
// the third product on nothing is lost, however many decimals follow.
constexpr std::size_t kRoundedProducts = 2;

template <std::size_t... I>
void decimals_of(std::uint64_t fraction, int* decimals, std::index_sequence<I...>) {
  ((fraction = times_ten<(I < kRoundedProducts)>(fraction, decimals[I])), ...);
}

// The 1 + kDecimals digits of x, 1 <= x < 10: the integer part, then
// kDecimals times x = (x - digit) × 10 and its integer part. These steps
// run on the binary fraction of x as a 64-bit integer: x - digit is exact,
// so the subtraction only drops the integer part, and each product by 10
// is rounded exactly as the extended multiplication rounds it, which gives
// the same digits with one 64-bit product each.
void digits_of(Extended x, int* digits) {
  const std::uint64_t significand = x.significand();
  const std::int32_t exponent = x.exponent();  // 0 to 3
  digits[0] = static_cast<int>(significand >> (kSignificandTop - exponent));
  decimals_of(significand << (exponent + 1), digits + 1, std::make_index_sequence<kDecimals>());
}

std::size_t write_text(const char* text, char* out) {
  std::size_t len = 0;
  while (text[len] != '\0') {
    out[len] = text[len];
    ++len;
  }
  return len;
}

// "e", the sign, and |d| with at least two digits.
std::size_t write_exponent(std::int32_t d, char* out) {
  out[0] = 'e';
  out[1] = d < 0 ? '-' : '+';
  const auto magnitude = static_cast<std::uint32_t>(d < 0 ? -static_cast<std::int64_t>(d) : d);
  if (magnitude < kTwoDigits) {
    out[2] = static_cast<char>('0' + magnitude / 10);
    out[3] = static_cast<char>('0' + magnitude % 10);
    return 4;
  }
  char reversed[10];
  std::size_t count = 0;
  for (std::uint32_t rest = magnitude; rest != 0; rest /= 10)
    reversed[count++] = static_cast<char>('0' + rest % 10);
  std::size_t len = 2;
  while (count != 0) out[len++] = reversed[--count];
  return len;
}

}  // namespace

std::size_t number_text(const float& v, char* out) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const bool negative = (bits & kSignBit) != 0;
  const std::uint32_t magnitude = bits & ~kSignBit;
  if (magnitude > kInfinityBits) return write_text("nan", out);
  if (magnitude == kInfinityBits) return write_text(negative ? "-inf" : "inf", out);

  Extended x = Extended::from_bits(magnitude);
  if (x.is_zero()) return write_text("0e+00", out);

  // The sign; the digits overwrite it when there is none.
  out[0] = '-';
  std::size_t len = negative ? 1 : 0;

  // Estimate the decimal exponent and scale by it: divide by 10^d for
  // d > 0, multiply by 10^-d for d < 0.
  std::int32_t d = binary_exponent(magnitude) * kLog10Of2Numerator / kLog10Of2Denominator;
  if (d > 0) x = x / kTextDivisors[static_cast<std::size_t>(d)];
  if (d < 0) x = x * power_of_ten(-d);

  // Correct the estimate, so that 1 <= x < 10.
  if (x < kOne) {
    x = x * kTen;
    d = d - 1;
  }
  if (x >= kTen) {
    x = x / kTenDivisor;
    d = d + 1;
  }

  // Round to kDecimals decimals; a carry into a new digit rescales.
  x = x + kHalfLastDecimal;
  if (x >= kTen) {
    x = x / kTenDivisor;
    d = d + 1;
  }

  int digits[1 + kDecimals];
  digits_of(x, digits);

  // All the decimals go out; the length keeps them up to the last one
  // that is not 0, and the point only when one is kept.
  unsigned nonzero = 0;
  static_assert(kDecimals <= 32, "one bit of nonzero a decimal");
  for (std::size_t i = 1; i <= kDecimals; ++i)
    nonzero |= static_cast<unsigned>(digits[i] != 0) << (i - 1);
  const auto kept = static_cast<std::size_t>(std::bit_width(nonzero));
  out[len] = static_cast<char>('0' + digits[0]);
  out[len + 1] = '.';
  for (std::size_t i = 1; i <= kDecimals; ++i)
    out[len + 1 + i] = static_cast<char>('0' + digits[i]);
  len += 1 + kept + (kept != 0 ? 1 : 0);
  return len + write_exponent(d, out + len);
}

}  // namespace gridlet
