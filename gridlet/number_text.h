// SPDX-License-Identifier: MIT
// The number text of the result table: a single-precision value in
// scientific notation with four decimals, trailing zeros dropped, worked
// out in extended arithmetic.
#pragma once

#include <cstddef>

namespace gridlet {

// Room for the longest number text; finite values take 5 to 11 bytes.
constexpr std::size_t kNumberTextCapacity = 16;

// Writes the number text of v into out (no terminator) and returns its
// length. Infinities and NaNs, which the reader never stores, are written
// "inf", "-inf" and "nan".
std::size_t number_text(float v, char* out);

}  // namespace gridlet
