// SPDX-License-Identifier: MIT
// The number read of the data file: an optional sign, digits with at most
// one point, an optional exponent, turned into a single-precision value in
// extended arithmetic, read in place from the text the data file's stream
// holds, one buffer after another.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "gridlet/everyday_number.h"
#include "gridlet/extended.h"

namespace gridlet {

namespace number_read_detail {

// Brings a decimal exponent below -4931 up by 2466: the extended value
// nearest 10^2466.
inline constexpr Extended kTenTo2466 = Extended::from_parts(0xEAB388127BCCAFF7u, 8191);

// The decimal exponent of the mantissa stops moving at this bound, so that
// no number of digits can overflow it. Past the bound the value is 0 or
// beyond the extended range whatever the exponent part adds (it adds at
// most kExponentClamp), so the saturation never changes what is stored.
constexpr std::int32_t kMantissaExponentLimit = std::int32_t{1} << 30;

constexpr std::int32_t raised(std::int32_t e) { return e < kMantissaExponentLimit ? e + 1 : e; }
constexpr std::int32_t lowered(std::int32_t e) { return e > -kMantissaExponentLimit ? e - 1 : e; }
// The same for count digits at once.
constexpr std::int32_t raised(std::int32_t e, int count) {
  return std::min(e + count, kMantissaExponentLimit);
}
constexpr std::int32_t lowered(std::int32_t e, int count) {
  return std::max(e - count, -kMantissaExponentLimit);
}

// While x * 10 + digit stays below 2^64 it is an integer the extended
// significand holds exactly, so the digits are gathered in a plain integer
// up to then: the same value the extended steps give, without their cost.
constexpr std::uint64_t kLeadingLimit = (std::numeric_limits<std::uint64_t>::max() - 9) / 10;

// x × 10^e with the exponent part still to come.
struct Mantissa {
  // The digits' value while it stays at most kLeadingLimit before a digit;
  // out of use (above the limit for good) once x takes over.
  std::uint64_t leading = 0;
  // The digits' value once they outgrow leading.
  Extended x = 0;
  bool extended = false;
  // Set once another digit would overflow the extended range; from then
  // on digits leave x alone.
  bool full = false;
  std::int32_t e = 0;

  static constexpr std::uint64_t kOutOfUse = std::numeric_limits<std::uint64_t>::max();

  // Returns false, leaving the value alone, when the digit would overflow it.
  bool accumulate(int digit) {
    if (leading <= kLeadingLimit) [[likely]] {
      leading = leading * 10 + static_cast<std::uint64_t>(digit);
      return true;
    }
    return accumulate_extended(digit);
  }
  // The same once the digits outgrow leading: x * 10 + digit in extended
  // arithmetic.
  bool accumulate_extended(int digit);
  void integer_digit(int digit) {
    if (!accumulate(digit)) e = raised(e);
  }
  void fraction_digit(int digit) {
    if (accumulate(digit)) e = lowered(e);
  }
};

// Where a number read stands: the part of the number whose byte comes
// next.
enum class Part : std::uint8_t {
  space,            // white space, or the number's first byte
  whole,            // digits before a point
  fraction,         // digits after it
  exponent_sign,    // the byte after the exponent letter
  exponent_digit,   // the exponent's first digit, which must come
  exponent_digits,  // its other digits
};

// What the scan keeps in registers; the extended accumulator, seldom
// needed, stays in the read's Mantissa, whose leading and e follow these.
struct ReadState {
  Part part = Part::space;
  bool negative = false;
  bool any_digit = false;
  bool point = false;
  bool exponent = false;
  bool negative_exponent = false;
  std::int32_t magnitude = 0;
  std::uint64_t leading = 0;
  std::int32_t e = 0;
};

// One number read over the text a piece at a time, as a stream holds it:
// skips white space, then reads one number. start() scans the first piece;
// a scan that meets the end of its piece keeps where it stands, the
// mantissa with it, and go_on() scans the next from there; at_end() tells
// the text's end. On stored the cell is set; on a failure it keeps its
// value, and what was taken before the failure stays taken.
class NumberRead {
 public:
  Step start(std::string_view piece, float& cell);
  Step go_on(std::string_view piece, float& cell);
  ReadStatus at_end(float& cell);

 private:
  ReadState state_;
  Mantissa mantissa_;
};

}  // namespace number_read_detail

namespace number_read_detail {

// The read of a number that everyday() left, from where it stopped: across
// the ends of buffers, or of an unusual form.
template <class Stream>
[[gnu::noinline]] ReadStatus read_across(Stream& in, float& cell) {
  NumberRead read;
  Step step = read.start(in.held(), cell);
  while (true) {
    in.skip(step.taken);
    if (step.ended) return step.status;
    if (!in.next_buffer()) return read.at_end(cell);
    step = read.go_on(in.held(), cell);
  }
}

}  // namespace number_read_detail

// Reads one number from a stream: held() views the text it has buffered,
// skip(n) takes n bytes of it, and next_buffer() reads on once it is all
// taken, false at the end of the text. The number is read in place in
// the buffer, across its end where it goes on.
template <class Stream>
[[gnu::always_inline]] inline ReadStatus read_number(Stream& in, float& cell) {
  const number_read_detail::Step step = number_read_detail::everyday(in.held(), cell);
  in.skip(step.taken);
  if (!step.ended) [[unlikely]]
    return number_read_detail::read_across(in, cell);
  return step.status;
}

}  // namespace gridlet
