#include "number_read.h"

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
  MemorySource in(text);
  const ReadStatus status = read_number(in, cell);
  consumed = in.consumed();
  return status;
}

}  // namespace gridlet
