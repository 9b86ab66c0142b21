// SPDX-License-Identifier: MIT
#include "tests/numbers/reference.h"

#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace reference {

namespace {

constexpr mpfr_prec_t kExtendedPrecision = 64;
// MPFR writes a value as m × 2^e with 0.5 <= m < 1: the largest extended
// value lies just below 2^16384, the smallest subnormal is 2^-16445.
constexpr mpfr_exp_t kExtendedEmax = 16384;
constexpr mpfr_exp_t kExtendedEmin = -16444;

constexpr int kSingleBits = 24;
constexpr long kSingleSubnormalScale = 149;  // the lowest bit of a float is 2^-149

// Puts MPFR into the extended exponent range for the lifetime of a scope.
class ExtendedRange {
 public:
  ExtendedRange() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(kExtendedEmin);
    mpfr_set_emax(kExtendedEmax);
  }
  ~ExtendedRange() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  ExtendedRange(const ExtendedRange&) = delete;
  ExtendedRange& operator=(const ExtendedRange&) = delete;

 private:
  mpfr_exp_t emin_;
  mpfr_exp_t emax_;
};

// One extended value. Every operation rounds to nearest at 64 bits and
// then to the subnormal grid where the result is that small.
class Ext {
 public:
  Ext() {
    mpfr_init2(v_, kExtendedPrecision);
    mpfr_set_zero(v_, 1);
  }
  explicit Ext(long n) : Ext() { fix(mpfr_set_si(v_, n, MPFR_RNDN)); }
  Ext(const Ext& o) : Ext() { mpfr_set(v_, o.v_, MPFR_RNDN); }
  Ext& operator=(const Ext& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Ext() { mpfr_clear(v_); }

  static Ext of_double(double d) {
    Ext r;
    r.fix(mpfr_set_d(r.v_, d, MPFR_RNDN));
    return r;
  }
  static Ext of_long_double(long double d) {
    Ext r;
    r.fix(mpfr_set_ld(r.v_, d, MPFR_RNDN));
    return r;
  }
  static Ext of_float(float f) {
    Ext r;
    r.fix(mpfr_set_flt(r.v_, f, MPFR_RNDN));
    return r;
  }
  static Ext infinity() {
    Ext r;
    mpfr_set_inf(r.v_, 1);
    return r;
  }
  static Ext power_of_ten(unsigned long k, bool* exact) {
    Ext r;
    const int t = mpfr_ui_pow_ui(r.v_, 10, k, MPFR_RNDN);
    *exact = t == 0 && mpfr_subnormalize(r.v_, t, MPFR_RNDN) == 0;
    return r;
  }

  friend Ext operator*(const Ext& a, const Ext& b) {
    Ext r;
    r.fix(mpfr_mul(r.v_, a.v_, b.v_, MPFR_RNDN));
    return r;
  }
  friend Ext operator/(const Ext& a, const Ext& b) {
    Ext r;
    r.fix(mpfr_div(r.v_, a.v_, b.v_, MPFR_RNDN));
    return r;
  }
  friend Ext operator+(const Ext& a, const Ext& b) {
    Ext r;
    r.fix(mpfr_add(r.v_, a.v_, b.v_, MPFR_RNDN));
    return r;
  }
  friend Ext operator-(const Ext& a, const Ext& b) {
    Ext r;
    r.fix(mpfr_sub(r.v_, a.v_, b.v_, MPFR_RNDN));
    return r;
  }
  Ext negated() const {
    Ext r;
    mpfr_neg(r.v_, v_, MPFR_RNDN);
    return r;
  }
  friend bool operator<(const Ext& a, long b) { return mpfr_cmp_si(a.v_, b) < 0; }
  friend bool operator>=(const Ext& a, long b) { return mpfr_cmp_si(a.v_, b) >= 0; }
  bool is_zero() const { return mpfr_zero_p(v_) != 0; }
  bool is_inf() const { return mpfr_inf_p(v_) != 0; }
  bool is_negative() const { return mpfr_signbit(v_) != 0; }
  long binary_exponent() const { return mpfr_get_exp(v_) - 1; }  // 2^b <= |v| < 2^(b+1)
  long integer_part() const { return mpfr_get_si(v_, MPFR_RNDZ); }
  long double to_long_double() const { return mpfr_get_ld(v_, MPFR_RNDN); }
  mpfr_srcptr get() const { return v_; }

 private:
  void fix(int ternary) { mpfr_subnormalize(v_, ternary, MPFR_RNDN); }
  mpfr_t v_;
};

// Rounds an extended value to single precision, ties to even, subnormals
// included; a value above the largest float becomes the largest float.
float to_single(const Ext& v) {
  const bool negative = v.is_negative();
  float magnitude = 0;
  if (v.is_zero()) {
    magnitude = 0;
  } else if (mpfr_cmpabs(v.get(), Ext::of_double(FLT_MAX).get()) > 0) {
    magnitude = FLT_MAX;
  } else {
    // The bits a float holds at this magnitude: all 24 in the normal
    // range, fewer below it, where the lowest bit is 2^-149.
    const long bits = std::min<long>(kSingleBits, v.binary_exponent() + 1 + kSingleSubnormalScale);
    if (bits >= 1) {
      mpfr_t r;
      mpfr_init2(r, static_cast<mpfr_prec_t>(bits));
      mpfr_set(r, v.get(), MPFR_RNDN);                    // the one rounding
      magnitude = std::fabs(mpfr_get_flt(r, MPFR_RNDN));  // exact now
      mpfr_clear(r);
    } else if (bits == 0) {
      // |v| in [2^-150, 2^-149): above the half of the smallest subnormal
      // it rounds up to it; the half itself goes to the even 0.
      magnitude = mpfr_cmpabs(v.get(), Ext::of_double(0x1p-150).get()) > 0 ? FLT_TRUE_MIN : 0.0f;
    }
  }
  return negative ? -magnitude : magnitude;
}

// Number text: 10^k by halving an even count and lowering an odd one.
Ext text_power(unsigned long k) {
  Ext result(1);
  Ext base(10);
  while (k != 0) {
    if (k % 2 == 0) {
      base = base * base;
      k /= 2;
    } else {
      result = result * base;
      k -= 1;
    }
  }
  return result;
}

// Number read: bit by bit from the lowest.
Ext read_power(unsigned long k) {
  Ext result(1);
  Ext base(10);
  for (;;) {
    if (k & 1u) result = result * base;
    k >>= 1;
    if (k == 0) return result;
    base = base * base;
  }
}

std::string two_digit_exponent(long d) {
  std::string s = d < 0 ? "e-" : "e+";
  const long m = d < 0 ? -d : d;
  if (m < 10) s += '0';
  s += std::to_string(m);
  return s;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_space(int c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace

std::string number_text(float v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  ExtendedRange range;
  Ext x = Ext::of_float(v);
  if (x.is_zero()) return "0e+00";
  std::string text;
  if (x.is_negative()) {
    text = "-";
    x = x.negated();
  }
  long d = x.binary_exponent() * 2466 / 8192;
  if (d > 0) x = x / text_power(static_cast<unsigned long>(d));
  if (d < 0) x = x * text_power(static_cast<unsigned long>(-d));
  if (x < 1) {
    x = x * Ext(10);
    --d;
  }
  if (x >= 10) {
    x = x / Ext(10);
    ++d;
  }
  x = x + Ext::of_double(0.00005);
  if (x >= 10) {
    x = x / Ext(10);
    ++d;
  }
  std::string digits;
  long digit = x.integer_part();
  digits += static_cast<char>('0' + digit);
  for (int i = 0; i < 4; ++i) {
    x = (x - Ext(digit)) * Ext(10);
    digit = x.integer_part();
    if (digit < 0 || digit > 9) throw std::logic_error("digit out of range");
    digits += static_cast<char>('0' + digit);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  text += digits[0];
  if (digits.size() > 1) text += "." + digits.substr(1);
  return text + two_digit_exponent(d);
}

namespace {

struct Parsed {
  gridlet::ReadStatus status;
  Ext value;
  std::size_t consumed;
};

Parsed parse(std::string_view text) {
  using gridlet::ReadStatus;
  std::size_t i = 0;
  auto at = [&](std::size_t k) {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : -1;
  };
  auto fail = [&]() {
    return Parsed{at(i) < 0 ? ReadStatus::failed_at_end : ReadStatus::failed, Ext(), i};
  };

  while (is_space(at(i))) ++i;
  if (at(i) < 0) return fail();
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') negative = text[i++] == '-';

  // The decimal exponent in 64 bits: no text here is long enough to need
  // the saturation the reader has.
  Ext x;
  std::int64_t e = 0;
  bool full = false;
  bool any_digit = false;
  auto accumulate = [&](int digit) {
    if (full) return false;
    const Ext next = x * Ext(10) + Ext(digit);
    if (next.is_inf()) {
      full = true;
      return false;
    }
    x = next;
    return true;
  };
  for (; is_digit(at(i)); ++i) {
    any_digit = true;
    if (!accumulate(at(i) - '0')) ++e;
  }
  if (at(i) == '.') {
    for (++i; is_digit(at(i)); ++i) {
      any_digit = true;
      if (accumulate(at(i) - '0')) --e;
    }
  }
  if (!any_digit) return fail();
  if (at(i) == 'e' || at(i) == 'E') {
    ++i;
    bool negative_exponent = false;
    if (at(i) == '+' || at(i) == '-') negative_exponent = text[i++] == '-';
    if (!is_digit(at(i))) return fail();
    std::int64_t magnitude = 0;
    for (; is_digit(at(i)); ++i) {
      if (magnitude < 49320) magnitude = magnitude * 10 + (at(i) - '0');
    }
    e = negative_exponent ? std::max<std::int64_t>(e - magnitude, -493200)
                          : std::min<std::int64_t>(e + magnitude, 493200);
  }

  Ext value;
  if (x.is_zero()) {
    value = Ext(0);
  } else if (e > 4932) {
    value = Ext::infinity();
  } else {
    bool exact = false;
    if (e < -4931) {
      x = x / Ext::power_of_ten(2466, &exact);
      e += 2466;
    }
    if (e < -4931) {
      value = Ext(0);
    } else if (e > 0) {
      value = x * read_power(static_cast<unsigned long>(e));
    } else if (e < 0) {
      value = x / read_power(static_cast<unsigned long>(-e));
    } else {
      value = x;
    }
  }
  if (negative) value = value.negated();
  return Parsed{ReadStatus::stored, value, i};
}

}  // namespace

ReadResult read_number(std::string_view text) {
  ExtendedRange range;
  const Parsed p = parse(text);
  return ReadResult{p.status, p.status == gridlet::ReadStatus::stored ? to_single(p.value) : 0.0f,
                    p.consumed};
}

long double extended_value(std::string_view text) {
  ExtendedRange range;
  return parse(text).value.to_long_double();
}

float round_to_single(long double v) {
  ExtendedRange range;
  return to_single(Ext::of_long_double(v));
}

long double nearest_power_of_ten(unsigned k, bool* exact) {
  ExtendedRange range;
  return Ext::power_of_ten(k, exact).to_long_double();
}

}  // namespace reference
