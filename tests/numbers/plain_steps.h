// SPDX-License-Identifier: MIT
// The number text and the number read written out plainly, step by step,
// over any arithmetic type T that rounds like the extended format: the
// software type on every CPU, and the x87 long double on x86-64. Steps<T>
// gives what the plain form needs beyond + * / and comparison.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gridlet/number_read.h"

namespace plain {

template <class T>
struct Steps;

// 10^k by the number text's order of square-and-multiply.
template <class T>
T text_power_of_ten(int k) {
  T result = 1;
  T base = 10;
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

// 10^k by the number read's order.
template <class T>
T read_power_of_ten(unsigned k) {
  T result = 1;
  T base = 10;
  while (true) {
    if ((k & 1u) != 0) result = result * base;
    k >>= 1;
    if (k == 0) break;
    base = base * base;
  }
  return result;
}

template <class T>
std::string number_text(float v) {
  using S = Steps<T>;
  if (v == 0) return "0e+00";
  std::string text = v < 0 ? "-" : "";
  T x = S::magnitude(v);
  const int b = S::binary_exponent(x);
  int d = b * 2466 / 8192;
  if (d > 0) x = x / text_power_of_ten<T>(d);
  if (d < 0) x = x * text_power_of_ten<T>(-d);
  if (x < T(1)) {
    x = x * T(10);
    d = d - 1;
  }
  if (x >= T(10)) {
    x = x / T(10);
    d = d + 1;
  }
  x = x + S::half_last_decimal();
  if (x >= T(10)) {
    x = x / T(10);
    d = d + 1;
  }
  std::string digits;
  int digit = S::integer_part(x);
  digits += static_cast<char>('0' + digit);
  for (int i = 0; i < 4; ++i) {
    x = S::less_integer_part(x) * T(10);
    digit = S::integer_part(x);
    digits += static_cast<char>('0' + digit);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  text += digits.substr(0, 1);
  if (digits.size() > 1) text += "." + digits.substr(1);
  text += d < 0 ? "e-" : "e+";
  const int magnitude = std::abs(d);
  if (magnitude < 10) text += '0';
  return text + std::to_string(magnitude);
}

// The number read of a text that holds one whole number.
template <class T>
float read_number(std::string_view t) {
  using S = Steps<T>;
  using namespace gridlet::number_read_detail;
  std::size_t i = 0;
  const auto digit_at = [&t](std::size_t j) { return j < t.size() && t[j] >= '0' && t[j] <= '9'; };
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  T x = 0;
  std::int32_t e = 0;
  bool full = false;
  const auto accumulate = [&](int digit) {
    if (full) return false;
    const T next = x * T(10) + T(digit);
    if (next > S::max()) {
      full = true;
      return false;
    }
    x = next;
    return true;
  };
  for (; digit_at(i); ++i)
    if (!accumulate(t[i] - '0')) e = raised(e);
  if (i < t.size() && t[i] == '.')
    for (++i; digit_at(i); ++i)
      if (accumulate(t[i] - '0')) e = lowered(e);
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (t[i] == '+' || t[i] == '-') negative_exponent = t[i++] == '-';
    std::int32_t magnitude = 0;
    for (; digit_at(i); ++i)
      if (magnitude < kExponentDigitsStop) magnitude = magnitude * 10 + (t[i] - '0');
    e = negative_exponent ? std::max(e - magnitude, -kExponentClamp)
                          : std::min(e + magnitude, kExponentClamp);
  }
  const auto scaled = [](T y, std::int32_t k) {
    if (k > 0) return y * read_power_of_ten<T>(static_cast<unsigned>(k));
    if (k < 0) return y / read_power_of_ten<T>(static_cast<unsigned>(-k));
    return y;
  };
  T value = 0;
  if (x == T(0)) {
    value = 0;
  } else if (e > 4932) {
    value = S::infinity();
  } else if (e >= -4931) {
    value = scaled(x, e);
  } else {
    x = x / S::ten_to_2466();
    e += 2466;
    value = e < -4931 ? T(0) : scaled(x, e);
  }
  const float single = value > S::float_max() ? FLT_MAX : S::to_float(value);
  return negative ? -single : single;
}

}  // namespace plain
