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
// "inf", "-inf" and "nan". Only v's stored bits are read, as integers:
// taken by reference, v is not copied either, which on a 386 without SSE
// would go through the floating-point unit.
std::size_t number_text(const float& v, char* out);

}  // namespace gridlet
