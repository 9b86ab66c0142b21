#include "number_text.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "extended.h"

namespace gridlet {

namespace {

constexpr int kSignificandBits = 23;   // stored fraction bits of a float
constexpr int kExponentBias = 127;
constexpr int kSubnormalExponent = -149;  // 2^-149, the lowest bit of a subnormal
constexpr std::uint32_t kExponentMask = 0xFF;
constexpr std::uint32_t kFractionMask = 0x7FFFFF;

// log10(2) as 2466 / 8192: exact enough to be off by at most one, which
// the correction step mends.
constexpr std::int32_t kLog10Of2Numerator = 2466;
constexpr std::int32_t kLog10Of2Denominator = 8192;

constexpr int kDecimals = 4;
// Half a unit of the last decimal, as the double nearest 0.00005.
constexpr extended kHalfLastDecimal = 0.00005;

// The b with 2^b <= |v| < 2^(b+1), for a finite non-zero v.
int binary_exponent(float v) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t biased = (bits >> kSignificandBits) & kExponentMask;
  if (biased != 0) return static_cast<int>(biased) - kExponentBias;
  const std::uint32_t fraction = bits & kFractionMask;
  return kSubnormalExponent + (31 - std::countl_zero(fraction));
}

extended power_of_ten(std::int32_t k) {
  const auto u = static_cast<unsigned>(k);
  return u < kTextPowers ? kTextPowerTable[u] : text_power_of_ten(u);
}

// The integer part of x for 0 <= x < 10, found by comparison: converting
// to an integer would switch the x87 rounding mode back and forth.
int integer_digit(extended x) {
  if (x < 5) {
    if (x < 2) return x < 1 ? 0 : 1;
    return x < 3 ? 2 : (x < 4 ? 3 : 4);
  }
  if (x < 7) return x < 6 ? 5 : 6;
  return x < 8 ? 7 : (x < 9 ? 8 : 9);
}

std::size_t write_text(const char* text, char* out) {
  std::size_t len = 0;
  while (text[len] != '\0') {
    out[len] = text[len];
    ++len;
  }
  return len;
}

std::size_t write_exponent(std::int32_t d, char* out) {
  std::size_t len = 0;
  out[len++] = 'e';
  out[len++] = d < 0 ? '-' : '+';
  const auto magnitude = static_cast<std::uint32_t>(d < 0 ? -static_cast<std::int64_t>(d) : d);
  char reversed[10];
  std::size_t count = 0;
  std::uint32_t rest = magnitude;
  do {
    reversed[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (count < 2) reversed[count++] = '0';
  while (count != 0) out[len++] = reversed[--count];
  return len;
}

}  // namespace

std::size_t number_text(float v, char* out) {
  if (std::isnan(v)) return write_text("nan", out);
  if (std::isinf(v)) return write_text(v < 0 ? "-inf" : "inf", out);

  extended x = v;
  if (x == 0) return write_text("0e+00", out);

  std::size_t len = 0;
  if (x < 0) {
    out[len++] = '-';
    x = -x;
  }

  std::int32_t d = binary_exponent(v) * kLog10Of2Numerator / kLog10Of2Denominator;
  if (d > 0) {
    x = x / power_of_ten(d);
  } else if (d < 0) {
    x = x * power_of_ten(-d);
  }

  if (x < 1) {
    x = x * 10;
    d = d - 1;
  }
  if (x >= 10) {
    x = x / 10;
    d = d + 1;
  }

  x = x + kHalfLastDecimal;
  if (x >= 10) {
    x = x / 10;
    d = d + 1;
  }

  char digits[1 + kDecimals];
  int digit = integer_digit(x);
  digits[0] = static_cast<char>('0' + digit);
  for (int i = 1; i <= kDecimals; ++i) {
    x = (x - digit) * 10;
    digit = integer_digit(x);
    digits[i] = static_cast<char>('0' + digit);
  }

  int kept = kDecimals;
  while (kept > 0 && digits[kept] == '0') --kept;
  out[len++] = digits[0];
  if (kept > 0) {
    out[len++] = '.';
    for (int i = 1; i <= kept; ++i) out[len++] = digits[i];
  }
  return len + write_exponent(d, out + len);
}

}  // namespace gridlet
