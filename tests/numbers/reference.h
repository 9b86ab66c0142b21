// SPDX-License-Identifier: MIT
// An independent reference for the two conversions: the same steps, with
// every extended operation rounded by MPFR at 64 bits of precision within
// the exponent range of the 80-bit format, subnormals included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "gridlet/number_read.h"

namespace reference {

std::string number_text(float v);

struct ReadResult {
  gridlet::ReadStatus status;
  float value;  // meaningful when stored
  std::size_t consumed;
};
ReadResult read_number(std::string_view text);

// The extended value that read_number rounds to single precision: what
// step by step arithmetic gives before the store. Only for texts that
// read a number.
long double extended_value(std::string_view text);

// Rounds an extended value to single precision, ties to even; a value
// above the largest float becomes the largest float.
float round_to_single(long double v);

// The extended value nearest 10^k, and whether 10^k is exactly that value.
long double nearest_power_of_ten(unsigned k, bool* exact);

}  // namespace reference
