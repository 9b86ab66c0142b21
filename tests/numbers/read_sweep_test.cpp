// SPDX-License-Identifier: MIT
// The number read, through the data file's stream, against the reference
// on made-up decimal texts, and against std::strtof where a single
// rounding is guaranteed.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gridlet/number_read.h"
#include "tests/numbers/reference.h"
#include "tests/numbers/stream_read.h"
#include "tests/numbers/sweep.h"

namespace {

using gridlet::ReadStatus;

constexpr std::uint64_t kSeed = 0x5eed'2024;

struct Outcome {
  ReadStatus status;
  std::uint32_t bits;
  std::size_t consumed;
  bool operator==(const Outcome&) const = default;
};

Outcome ours(const numbers::StreamRead& r) {
  return {r.status, r.status == ReadStatus::stored ? std::bit_cast<std::uint32_t>(r.cell) : 0u,
          r.consumed};
}

Outcome theirs(const std::string& text) {
  const reference::ReadResult r = reference::read_number(text);
  return {r.status, r.status == ReadStatus::stored ? std::bit_cast<std::uint32_t>(r.value) : 0u,
          r.consumed};
}

std::string shorten(const std::string& text) {
  constexpr std::size_t kShown = 120;
  if (text.size() <= kShown) return '"' + text + '"';
  return '"' + text.substr(0, kShown / 2) + "..." + text.substr(text.size() - kShown / 2) + "\" (" +
         std::to_string(text.size()) + " bytes)";
}

// Each text read through the data file's stream, against the reference.
class Compare {
 public:
  explicit Compare(sweep::Tally& tally) : tally_(tally) {}
  void operator()(const std::string& text) {
    reads_.add(text, [this, expected = theirs(text), shown = shorten(text)](
                         const numbers::StreamRead& r) { tally_.check(ours(r), expected, shown); });
  }

 private:
  sweep::Tally& tally_;
  numbers::StreamReads reads_;
};

class Texts {
 public:
  explicit Texts(std::uint64_t seed) : gen_(seed) {}

  std::uint64_t below(std::uint64_t n) { return gen_() % n; }
  bool coin() { return below(2) == 0; }

  std::string digits(std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += static_cast<char>('0' + below(10));
    return s;
  }

  // A number text in any of the shapes a data file may hold, with
  // exponents over the whole float range and beyond, sometimes followed by
  // a byte that ends it or by nothing.
  std::string number(std::size_t max_digits, int max_exponent) {
    std::string s;
    if (below(4) == 0) s += coin() ? "-" : "+";
    s += digits(below(max_digits + 1));
    if (coin()) s += "." + digits(below(max_digits + 1));
    if (coin()) {
      s += coin() ? 'e' : 'E';
      const int choice = static_cast<int>(below(3));
      if (choice == 1) s += '+';
      if (choice == 2) s += '-';
      s += std::to_string(below(static_cast<std::uint64_t>(max_exponent) + 1));
    }
    static const char* const kEnds[] = {"", " ", ",", ".", "e", "-", "x", "\n"};
    return s + kEnds[below(std::size(kEnds))];
  }

 private:
  std::mt19937_64 gen_;
};

TEST(NumberReadSweep, RandomTexts) {
  const int count = sweep::long_run() ? 2'000'000 : 200'000;
  Texts texts(kSeed);
  sweep::Tally tally("number read, random texts");
  Compare compare(tally);
  for (int i = 0; i < count; ++i) compare(texts.number(24, 60));
}

TEST(NumberReadSweep, LongMantissas) {
  const int count = sweep::long_run() ? 20'000 : 2'000;
  Texts texts(kSeed + 1);
  sweep::Tally tally("number read, long mantissas");
  Compare compare(tally);
  for (int i = 0; i < count; ++i) {
    // Digits from a few dozen to a few hundred, with an exponent that
    // brings the value back into the float range or near its edges.
    const std::size_t before = texts.below(300);
    const std::size_t after = texts.below(300);
    std::string text = texts.digits(1 + before) + "." + texts.digits(after);
    const long exponent = static_cast<long>(after) - static_cast<long>(before) +
                          static_cast<long>(texts.below(100)) - 50;
    compare(text + "e" + std::to_string(exponent));
  }
}

// Mantissas around and beyond 4933 digits, where the accumulator fills.
TEST(NumberReadSweep, MantissasBeyondTheExtendedRange) {
  const int count = sweep::long_run() ? 400 : 40;
  Texts texts(kSeed + 2);
  sweep::Tally tally("number read, mantissas of thousands of digits");
  Compare compare(tally);
  for (int i = 0; i < count; ++i) {
    const std::size_t before = 4900 + texts.below(200);
    const std::size_t after = texts.below(200);
    const std::string lead = texts.coin() ? "0." + std::string(texts.below(3000), '0') : "";
    std::string text =
        lead + std::string(1, static_cast<char>('1' + texts.below(9))) + texts.digits(before);
    if (after != 0) text += "." + texts.digits(after);
    const long exponent = -static_cast<long>(before) + static_cast<long>(texts.below(120)) - 60;
    compare(text);
    compare(text + "e" + std::to_string(exponent));
  }
}

// Exponents near the edges of the extended range, where values become
// extended subnormals, need the first division by 10^2466 or overflow.
TEST(NumberReadSweep, HugeAndTinyExponents) {
  const int count = sweep::long_run() ? 200'000 : 20'000;
  Texts texts(kSeed + 3);
  sweep::Tally tally("number read, huge and tiny exponents");
  Compare compare(tally);
  for (int i = 0; i < count; ++i) {
    const long exponent = static_cast<long>(texts.below(16000)) - 8000;
    compare(texts.digits(1 + texts.below(25)) + "e" + std::to_string(exponent));
  }
  for (long exponent = -7420; exponent <= -7380; ++exponent)
    compare("1e" + std::to_string(exponent));
  for (long exponent = -4960; exponent <= -4920; ++exponent) {
    compare("1e" + std::to_string(exponent));
    compare("9.99999999999999999999e" + std::to_string(exponent));
  }
  for (long exponent = 4920; exponent <= 4940; ++exponent) {
    compare("1e" + std::to_string(exponent));
    compare("0.1e" + std::to_string(exponent));
  }
}

// The exact decimal expansion of v, in the form 0.DIGITS × 10^exponent.
std::string exact_decimal(mpfr_srcptr v, long* exponent) {
  constexpr std::size_t kDigits = 200;  // more than any float or midpoint needs
  std::vector<char> buf(kDigits + 2);
  mpfr_exp_t e = 0;
  mpfr_get_str(buf.data(), &e, 10, kDigits, v, MPFR_RNDN);
  std::string digits(buf.data());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  *exponent = e;
  return digits;
}

// Floats and the points halfway between neighbours, written out exactly,
// then nudged just below and just above: ties between two floats, and
// their nearest neighbours, in the normal and the subnormal range.
TEST(NumberReadSweep, FloatsAndMidpoints) {
  const int count = sweep::long_run() ? 200'000 : 10'000;
  Texts texts(kSeed + 4);
  sweep::Tally tally("number read, floats and midpoints");
  Compare compare(tally);
  mpfr_t v;
  mpfr_t next;
  mpfr_init2(v, 64);
  mpfr_init2(next, 64);
  for (int i = 0; i < count; ++i) {
    // Every fourth one subnormal.
    const auto bits = static_cast<std::uint32_t>(texts.below(4) == 0 ? 1 + texts.below(0x7FFFFF)
                                                                     : texts.below(0x7F7FFFFF));
    const float f = std::bit_cast<float>(bits);
    mpfr_set_flt(v, f, MPFR_RNDN);
    mpfr_set_flt(next, std::nextafter(f, FLT_MAX * 2), MPFR_RNDN);
    mpfr_add(next, next, v, MPFR_RNDN);  // exact at 64 bits
    mpfr_div_2ui(next, next, 1, MPFR_RNDN);
    for (mpfr_srcptr point : {static_cast<mpfr_srcptr>(v), static_cast<mpfr_srcptr>(next)}) {
      long exponent = 0;
      const std::string digits = exact_decimal(point, &exponent);
      const std::string e = "e" + std::to_string(exponent - static_cast<long>(digits.size()));
      compare(digits + e);
      compare(digits + "1" + e.substr(0, 1) +
              std::to_string(exponent - static_cast<long>(digits.size()) - 1));
      compare("0." + digits + "e" + std::to_string(exponent));
      if (digits.size() > 1) {
        std::string below = digits;
        below.back() = static_cast<char>(below.back() - 1);
        compare(below + e);
      }
    }
  }
  mpfr_clear(v);
  mpfr_clear(next);
}

// Texts of at most 19 significant digits with |E| <= 27 are accumulated
// and scaled without rounding unless the product or quotient itself needs
// it. Where x × 10^E is exact in 64 bits the only rounding is to single
// precision, so the result must be the correctly rounded one, as strtof
// gives; elsewhere the two may differ only where the extended value fell
// exactly halfway between two floats.
class ShortDecimals {
 public:
  explicit ShortDecimals(std::uint64_t seed) : texts_(seed) {}

  // A text of m × 10^e, with the point placed anywhere in m's digits.
  std::string text(std::uint64_t m, int e) {
    const std::string digits = std::to_string(m);
    const std::size_t point = texts_.below(digits.size() + 1);
    const int fraction = static_cast<int>(digits.size() - point);
    std::string s = digits.substr(0, point) + "." + digits.substr(point);
    if (point == digits.size() && texts_.coin()) s.pop_back();
    const int x = e + (point == digits.size() ? 0 : fraction);
    if (x != 0 || texts_.coin()) s += "e" + std::to_string(x);
    return s;
  }
  std::uint64_t mantissa() {
    const std::uint64_t length = 1 + texts_.below(19);
    std::uint64_t m = 0;
    for (std::uint64_t i = 0; i < length; ++i) m = m * 10 + texts_.below(10);
    return m;
  }
  int exponent() { return static_cast<int>(texts_.below(55)) - 27; }

 private:
  Texts texts_;
};

std::uint64_t odd_part(std::uint64_t v) { return v == 0 ? 0 : v >> std::countr_zero(v); }

// Whether m × 10^e, for |e| <= 27, has at most 64 significant bits.
bool exact_in_64_bits(std::uint64_t m, int e) {
  std::uint64_t pow5 = 1;  // 5^27 < 2^63
  for (int i = 0; i < std::abs(e); ++i) pow5 *= 5;
  if (e < 0) return m % pow5 == 0;  // then m / 5^|e| < 2^64, times a power of two
  std::uint64_t product = 0;
  return !__builtin_mul_overflow(odd_part(m), pow5, &product);
}

bool halfway_between_floats(long double y) {
  const float f = static_cast<float>(y);
  if (static_cast<long double>(f) == y || std::isinf(f)) return false;
  const float other =
      std::nextafter(f, static_cast<long double>(f) < y ? FLT_MAX * 2 : -FLT_MAX * 2);
  return (static_cast<long double>(f) + static_cast<long double>(other)) / 2 == y;
}

float strtof_of(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

TEST(NumberReadSweep, AgreesWithStrtofWhereSingleRoundingIsGuaranteed) {
  const int count = sweep::long_run() ? 2'000'000 : 200'000;
  ShortDecimals gen(kSeed + 5);
  sweep::Tally exact("number read against strtof, exact products");
  sweep::Tally near("number read against strtof, short decimals");
  numbers::StreamReads reads;
  for (int i = 0; i < count; ++i) {
    std::uint64_t m = gen.mantissa();
    int e = gen.exponent();
    // Half of the negative exponents get a mantissa that 5^|e| divides.
    if (e < 0 && i % 2 == 0) {
      std::uint64_t pow5 = 1;
      for (int k = 0; k < -e && pow5 <= UINT64_MAX / 5; ++k) pow5 *= 5;
      if (pow5 > 10'000'000'000'000'000'000ull / 10) continue;
      m = (m % (10'000'000'000'000'000'000ull / pow5)) * pow5;
    }
    const std::string text = gen.text(m, e);
    float expected = strtof_of(text);
    if (std::isinf(expected)) expected = std::copysign(FLT_MAX, expected);
    const auto correct = std::bit_cast<std::uint32_t>(expected);
    const bool exact_product = exact_in_64_bits(m, e);
    reads.add(text, [&exact, &near, text, correct, exact_product](const numbers::StreamRead& r) {
      EXPECT_EQ(r.status, ReadStatus::stored) << text;
      const auto mine = std::bit_cast<std::uint32_t>(r.cell);
      if (exact_product) {
        exact.check(mine, correct, text);
      } else if (mine != correct) {
        near.check(true, halfway_between_floats(reference::extended_value(text)), text);
      }
    });
  }
  reads.flush();
  EXPECT_GT(exact.compared(), static_cast<std::uint64_t>(count / 10));
}

}  // namespace
