// The number text against its steps written out plainly in extended
// arithmetic, branch by branch, over a wide sweep of floats: whatever the
// conversion does for speed, it must give the same text.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "number_text.h"

namespace {

long double plain_power_of_ten(int k) {
  long double result = 1;
  long double base = 10;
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

std::string plain_text(float v) {
  long double x = v;
  if (x == 0) return "0e+00";
  std::string text;
  if (x < 0) {
    text = "-";
    x = -x;
  }
  const int b = std::ilogb(x);
  int d = b * 2466 / 8192;
  if (d > 0) x = x / plain_power_of_ten(d);
  if (d < 0) x = x * plain_power_of_ten(-d);
  if (x < 1) {
    x = x * 10;
    d = d - 1;
  }
  if (x >= 10) {
    x = x / 10;
    d = d + 1;
  }
  x = x + 0.00005;
  if (x >= 10) {
    x = x / 10;
    d = d + 1;
  }
  std::string digits;
  int digit = static_cast<int>(x);
  digits += static_cast<char>('0' + digit);
  for (int i = 0; i < 4; ++i) {
    x = (x - digit) * 10;
    digit = static_cast<int>(x);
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

TEST(NumberText, SameAsThePlainSteps) {
  const std::uint64_t stride = std::getenv("GRIDLET_LONG_TESTS") != nullptr ? 7 : 509;
  std::uint64_t differences = 0;
  for (std::uint64_t bits = 0; bits < 0x7F800000u; bits += stride) {
    for (const float v : {std::bit_cast<float>(static_cast<std::uint32_t>(bits)),
                          -std::bit_cast<float>(static_cast<std::uint32_t>(bits))}) {
      char out[gridlet::kNumberTextCapacity];
      const std::string ours(out, gridlet::number_text(v, out));
      const std::string plain = plain_text(v);
      if (ours != plain && ++differences <= 10) ADD_FAILURE() << std::hexfloat << v << ": " << ours << " vs " << plain;
    }
  }
  EXPECT_EQ(differences, 0u);
}

}  // namespace
