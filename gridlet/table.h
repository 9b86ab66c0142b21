// SPDX-License-Identifier: MIT
// The result table writer.
#pragma once

#include <cstddef>

#include "gridlet/globals.h"

namespace gridlet {

// The characters of a number's field in the result table: its text, then
// spaces.
inline constexpr std::size_t kFieldWidth = 10;

// The number text of v left-aligned in `width` characters, spaces after
// it; a longer text is written whole. By reference, as number_text takes
// it.
void write_field(OutStream& out, const float& v, std::size_t width);

// Write the five row lines of a to fout, each followed by header line 5
// (rows 1 to 4) or header line 6 (row 5). The frame and the separators
// are written in fout's encoding. fout stays open.
void p(float a[][n]);

}  // namespace gridlet
