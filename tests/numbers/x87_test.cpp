// SPDX-License-Identifier: MIT
// The software extended type and both conversions against the x87 long
// double of x86-64, an independent implementation of the same format:
// every operation on random and boundary operands, the number text over
// the floats, the number read (through the data file's stream) over
// random, long, midpoint and extreme-exponent texts.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gridlet/extended.h"
#include "tests/numbers/native.h"
#include "gridlet/number_read.h"
#include "gridlet/number_text.h"
#include "tests/numbers/plain_steps.h"
#include "tests/numbers/stream_read.h"
#include "tests/numbers/sweep.h"

namespace plain {

template <>
struct Steps<long double> {
  static long double magnitude(float v) { return std::fabs(static_cast<long double>(v)); }
  static int binary_exponent(long double x) { return std::ilogb(x); }
  static long double half_last_decimal() { return 0.00005; }
  static int integer_part(long double x) { return static_cast<int>(x); }
  static long double less_integer_part(long double x) { return x - static_cast<int>(x); }
  static long double max() { return LDBL_MAX; }
  static long double infinity() { return HUGE_VALL; }
  static long double ten_to_2466() { return 0xE.AB388127BCCAFF7p+8188L; }
  static long double float_max() { return FLT_MAX; }
  static float to_float(long double x) { return static_cast<float>(x); }
};

}  // namespace plain

namespace {

using gridlet::Extended;

std::string show(Extended x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%016llx p%d", static_cast<unsigned long long>(x.significand()),
                x.exponent());
  return buf;
}

// Operands of every kind: random significands across the whole exponent
// range, the edges (0, subnormals, the smallest and largest normals,
// infinity), small integers and powers of ten, and pairs whose product,
// quotient or sum lands near the edges of the range.
class Operands {
 public:
  explicit Operands(std::uint32_t seed) : gen_(seed) {}

  Extended any() {
    switch (gen_() % 8) {
      case 0: return edge();
      case 1: return Extended(static_cast<std::uint64_t>(gen_() % 1000));
      case 2: return gridlet::read_power_of_ten(static_cast<unsigned>(gen_() % 5000));
      case 3: return with_exponent(static_cast<std::int32_t>(gen_() % 200) - 100);
      default:
        return with_exponent(exponent_in(Extended::kMinExponent - 64, Extended::kMaxExponent));
    }
  }
  // A partner for a whose product, quotient or sum lies near an edge.
  Extended near_edge_partner(Extended a) {
    const std::int32_t ea = a.exponent();
    const std::int32_t target = gen_() % 2 == 0 ? Extended::kMinExponent : Extended::kMaxExponent;
    const std::int32_t offset = static_cast<std::int32_t>(gen_() % 140) - 70;
    switch (gen_() % 3) {
      case 0: return with_exponent(clamp(target - ea + offset));
      case 1: return with_exponent(clamp(ea - target + offset));
      default: return with_exponent(clamp(ea + offset));
    }
  }

 private:
  std::int32_t exponent_in(std::int32_t low, std::int32_t high) {
    return low + static_cast<std::int32_t>(gen_() % static_cast<std::uint32_t>(high - low + 1));
  }
  static std::int32_t clamp(std::int32_t e) {
    return std::max(Extended::kMinExponent - 64, std::min(e, Extended::kMaxExponent));
  }
  std::uint64_t significand() {
    std::uint64_t s = (std::uint64_t{gen_()} << 32) | gen_();
    // Short significands make exact results and ties.
    if (gen_() % 4 == 0) s &= ~std::uint64_t{0} << (gen_() % 64);
    return s | Extended::kTopBit;
  }
  Extended with_exponent(std::int32_t e) {
    std::uint64_t s = significand();
    if (e < Extended::kMinExponent) {
      const std::int32_t shift = Extended::kMinExponent - e;
      s = shift >= 64 ? 0 : s >> shift;
      e = Extended::kMinExponent;
    }
    return Extended::from_parts(s, e);
  }
  Extended edge() {
    const Extended edges[] = {
        Extended{},
        Extended::from_parts(1, Extended::kMinExponent),
        Extended::from_parts(Extended::kTopBit - 1, Extended::kMinExponent),
        Extended::from_parts(Extended::kTopBit, Extended::kMinExponent),
        Extended::max(),
        Extended::from_parts(Extended::kTopBit, Extended::kMaxExponent),
        Extended::infinity(),
        Extended(1),
        Extended(~std::uint64_t{0}),
    };
    return edges[gen_() % std::size(edges)];
  }

  std::mt19937 gen_;
};

TEST(ExtendedAgainstX87, Operations) {
  const int count = sweep::long_run() ? 20'000'000 : 400'000;
  Operands operands(1);
  sweep::Tally products("a * b");
  sweep::Tally quotients("a / b");
  sweep::Tally sums("a + b");
  sweep::Tally order("a < b, a == b");
  for (int i = 0; i < count; ++i) {
    const Extended a = operands.any();
    const Extended b = i % 2 == 0 ? operands.any() : operands.near_edge_partner(a);
    const long double x = native::of(a);
    const long double y = native::of(b);
    const std::string input = show(a) + ", " + show(b);
    // 0 × ∞, 0 / 0 and ∞ / ∞ are NaN on the x87 and never arise in the
    // conversions.
    if (!(a.is_zero() && b.is_infinite()) && !(a.is_infinite() && b.is_zero()))
      products.check(show(a * b), show(native::extended(x * y)), input);
    if (!(a.is_zero() && b.is_zero()) && !(a.is_infinite() && b.is_infinite()))
      quotients.check(show(a / b), show(native::extended(x / y)), input);
    // The reciprocal division serves normal divisors.
    if (b.significand() >= Extended::kTopBit && !b.is_infinite() && !a.is_infinite())
      quotients.check(show(a / gridlet::ExtendedDivisor(b)), show(native::extended(x / y)),
                      input + " (reciprocal)");
    sums.check(show(a + b), show(native::extended(x + y)), input);
    order.check(std::pair{a < b, a == b}, std::pair{x < y, x == y}, input);
  }
}

TEST(ExtendedAgainstX87, Conversions) {
  sweep::Tally from_float("from float");
  sweep::Tally to_float("to float");
  sweep::Tally from_double("from double");
  const std::uint64_t stride = sweep::long_run() ? 1 : 4099;
  for (std::uint64_t bits = 0; bits <= 0x7F800000u; bits += stride) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    from_float.check(show(Extended::from_float(f)), show(native::extended(f)),
                     std::to_string(bits));
  }
  Operands operands(2);
  std::mt19937_64 gen(3);
  const int count = sweep::long_run() ? 20'000'000 : 400'000;
  for (int i = 0; i < count; ++i) {
    // Values around the float range, so that rounding, subnormals and
    // overflow all occur.
    Extended x = operands.any();
    if (i % 2 == 0)
      x = Extended::from_parts(x.significand() | Extended::kTopBit,
                               static_cast<std::int32_t>(gen() % 320) - 170);
    const float ours = x.to_float();
    const float theirs = static_cast<float>(native::of(x));
    to_float.check(std::bit_cast<std::uint32_t>(ours), std::bit_cast<std::uint32_t>(theirs),
                   show(x));
    const double d = std::fabs(std::bit_cast<double>(gen()));
    if (!std::isnan(d))
      from_double.check(show(Extended::from_double(d)), show(native::extended(d)),
                        std::to_string(d));
  }
}

// Every float in the long run, a stride otherwise.
TEST(NumberTextAgainstX87, SameAsThePlainX87Steps) {
  const std::uint64_t stride = sweep::long_run() ? 1 : 257;
  sweep::Tally texts("number text");
  char out[gridlet::kNumberTextCapacity];
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += stride) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (!std::isfinite(v)) continue;
    texts.check(std::string(out, gridlet::number_text(v, out)), plain::number_text<long double>(v),
                std::to_string(bits));
  }
}

// Each text read through the data file's stream, against the plain steps
// in x87 arithmetic.
class ReadCheck {
 public:
  explicit ReadCheck(sweep::Tally& tally) : tally_(tally) {}
  void operator()(const std::string& text) {
    const auto expected = std::bit_cast<std::uint32_t>(plain::read_number<long double>(text));
    reads_.add(text, [this, expected, text](const numbers::StreamRead& r) {
      const bool stored = r.status == gridlet::ReadStatus::stored;
      tally_.check(std::pair{stored, std::bit_cast<std::uint32_t>(r.cell)},
                   std::pair{true, expected}, text);
    });
  }

 private:
  sweep::Tally& tally_;
  numbers::StreamReads reads_;
};

std::string random_digits(std::mt19937& gen, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + gen() % 10);
  return s;
}

TEST(NumberReadAgainstX87, RandomTexts) {
  std::mt19937 gen(4);
  sweep::Tally tally("random texts");
  ReadCheck check(tally);
  const int count = sweep::long_run() ? 5'000'000 : 200'000;
  for (int i = 0; i < count; ++i) {
    std::string text = gen() % 2 == 0 ? "-" : "";
    const std::size_t whole = gen() % 12;
    text += random_digits(gen, whole);
    if (whole == 0 || gen() % 2 == 0) text += "." + random_digits(gen, 1 + gen() % 25);
    if (gen() % 2 == 0) text += "e" + std::to_string(static_cast<int>(gen() % 100) - 50);
    check(text);
  }
}

// 4,900 digits: the mantissa rounds in extended arithmetic long before the
// end, and the exponent brings the value back into the float range.
TEST(NumberReadAgainstX87, LongTexts) {
  std::mt19937 gen(5);
  sweep::Tally tally("long texts");
  ReadCheck check(tally);
  const int count = sweep::long_run() ? 20'000 : 400;
  for (int i = 0; i < count; ++i) {
    const std::string digits = std::to_string(1 + gen() % 9) + random_digits(gen, 4899);
    const int point = static_cast<int>(gen() % 4900);
    const std::string text = digits.substr(0, static_cast<std::size_t>(point) + 1) + "." +
                             digits.substr(static_cast<std::size_t>(point) + 1) + "e" +
                             std::to_string(-point - static_cast<int>(gen() % 80) + 40);
    check(text);
  }
}

// The exact decimal midpoint between neighbouring floats, and one digit
// either side of it: where a rounding error anywhere shows.
TEST(NumberReadAgainstX87, Midpoints) {
  std::mt19937 gen(6);
  sweep::Tally tally("midpoints");
  ReadCheck check(tally);
  const int count = sweep::long_run() ? 2'000'000 : 50'000;
  char buf[1200];
  for (int i = 0; i < count; ++i) {
    const auto bits = static_cast<std::uint32_t>(gen() % 0x7F7FFFFFu);
    const double low = std::bit_cast<float>(bits);
    const double high = std::bit_cast<float>(bits + 1);
    const double mid = (low + high) / 2;  // exact: a float midpoint has 25 bits
    std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(gen() % 120) + 1, mid);
    check(buf);
    std::snprintf(buf, sizeof buf, "%.1100e", mid);
    std::string exact = buf;
    check(exact);
  }
}

// Decimal exponents at the edges of the extended range: subnormal extended
// values, the first division by 10^2466, overflow.
TEST(NumberReadAgainstX87, ExtremeExponents) {
  std::mt19937 gen(7);
  sweep::Tally tally("extreme exponents");
  ReadCheck check(tally);
  const int count = sweep::long_run() ? 2'000'000 : 50'000;
  for (int i = 0; i < count; ++i) {
    const int exponent = static_cast<int>(gen() % 200) + (gen() % 2 == 0 ? 4850 : -5050);
    const std::string mantissa =
        std::to_string(1 + gen() % 9) + "." + random_digits(gen, gen() % 30);
    check(mantissa + "e" + std::to_string(exponent));
    const std::string long_zeros =
        "0." + std::string(gen() % 5000, '0') + random_digits(gen, 1 + gen() % 20);
    check(long_zeros + "e" + std::to_string(static_cast<int>(gen() % 9000)));
  }
}

}  // namespace
