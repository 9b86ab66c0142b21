// SPDX-License-Identifier: MIT
// Gridlet's globals: the header lines and the two text streams, with the
// sizes of the value matrix that the reader and the writer share.
#pragma once

#include <cstddef>

#include "gridlet/streams.h"

namespace gridlet {

constexpr int m = 5;  // rows of the value matrix
constexpr int n = 6;  // columns of the value matrix

constexpr int kHeaderLines = 6;
// A header line keeps at most 81 characters and a terminator. In UTF-8 a
// character takes up to four bytes, so a line's storage has room for that.
constexpr std::size_t kLineCapacity = 82;
constexpr std::size_t kLineBytes = (kLineCapacity - 1) * kMaxCharacterBytes + 1;

// Filled by enter, read by p.
extern char header[kHeaderLines][kLineBytes];
// Defined in this order in one file, so fin is constructed first and
// destroyed last.
extern InStream fin;
extern OutStream fout;

}  // namespace gridlet
