// SPDX-License-Identifier: MIT
// The number read of the data file: an optional sign, digits with at most
// one point, an optional exponent, turned into a single-precision value in
// extended arithmetic, from the data file's stream: the usual number in
// place in the stream's buffer, any other byte by byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "extended.h"

namespace gridlet {

// failed: the stream takes failbit; failed_at_end: failbit and eofbit.
enum class ReadStatus { stored, failed, failed_at_end };

namespace number_read_detail {

// Exponent digits stop counting once X reaches this; the decimal exponent
// is then held within the clamp, whatever the length of the exponent.
constexpr std::int32_t kExponentDigitsStop = 49320;
constexpr std::int32_t kExponentClamp = 493200;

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

  Extended value() const { return extended ? x : Extended(leading); }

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
  void apply_exponent(bool negative, std::int32_t magnitude) {
    e = negative ? std::max(e - magnitude, -kExponentClamp) : std::min(e + magnitude, kExponentClamp);
  }
};

// x × 10^e in extended arithmetic, negated when negative, stored as a
// single-precision value (the largest finite one, signed, when beyond the
// single range).
float single_value(Extended x, std::int32_t e, bool negative);

constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr ReadStatus stopped_by(int c) { return c < 0 ? ReadStatus::failed_at_end : ReadStatus::failed; }

// The steps of the number read, one byte at a time. Source: int peek()
// gives the next byte, 0 to 255, or -1 at the end of the file; void take()
// consumes it. Skips white space, then reads one number. The byte that
// stops the number is looked at, never taken. On stored the cell is set;
// on a failure it keeps its value, and what was consumed before the
// failure stays consumed.
template <class Source>
ReadStatus read_steps(Source& in, float& cell) {
  int c = in.peek();
  while (is_space(c)) {
    in.take();
    c = in.peek();
  }
  if (c < 0) return ReadStatus::failed_at_end;

  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    in.take();
    c = in.peek();
  }

  Mantissa mantissa;
  bool any_digit = false;
  while (is_digit(c)) {
    mantissa.integer_digit(c - '0');
    any_digit = true;
    in.take();
    c = in.peek();
  }
  if (c == '.') {
    in.take();
    c = in.peek();
    while (is_digit(c)) {
      mantissa.fraction_digit(c - '0');
      any_digit = true;
      in.take();
      c = in.peek();
    }
  }
  if (!any_digit) return stopped_by(c);

  if (c == 'e' || c == 'E') {
    in.take();
    c = in.peek();
    bool negative_exponent = false;
    if (c == '+' || c == '-') {
      negative_exponent = c == '-';
      in.take();
      c = in.peek();
    }
    if (!is_digit(c)) return stopped_by(c);
    std::int32_t magnitude = 0;
    while (is_digit(c)) {
      if (magnitude < kExponentDigitsStop) magnitude = magnitude * 10 + (c - '0');
      in.take();
      c = in.peek();
    }
    mantissa.apply_exponent(negative_exponent, magnitude);
  }

  cell = single_value(mantissa.value(), mantissa.e, negative);
  return ReadStatus::stored;
}

// The usual number read in place from the bytes a stream holds, as they
// stand in its buffer (CR and Ctrl-Z bytes still in): white space, a sign,
// at most 19 digits with at most one point, an exponent. Gives true, with
// the cell set and consumed the bytes the steps would take, where it
// stores what the steps store; false, taking nothing, for anything else:
// a number that comes within eight bytes of the end of the bytes held
// (which the steps then read across the refill, or up to the end of the
// file), a longer mantissa, a CR inside a number, a failure.
bool read_in_place(std::string_view held, float& cell, std::size_t& consumed);

}  // namespace number_read_detail

// Reads one number from a stream: held() views the bytes it has buffered
// and skip(n) takes n of them; peek() and take() are those of a source of
// the steps, refilling the buffer as needed. The usual number is read in
// place; the steps take any other from the same position, byte by byte.
template <class Stream>
ReadStatus read_number(Stream& in, float& cell) {
  using namespace number_read_detail;
  std::size_t consumed = 0;
  if (read_in_place(in.held(), cell, consumed)) {
    in.skip(consumed);
    return ReadStatus::stored;
  }
  return read_steps(in, cell);
}


}  // namespace gridlet
