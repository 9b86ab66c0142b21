// Gridlet's globals: the header lines and the two text streams, with the
// sizes of the value matrix that the reader and the writer share.
#pragma once

#include <cstddef>

#include "streams.h"

namespace gridlet {

constexpr int m = 5;  // rows of the value matrix
constexpr int n = 6;  // columns of the value matrix

constexpr int kHeaderLines = 6;
constexpr std::size_t kLineCapacity = 82;  // 81 characters and a terminator

// Filled by enter, read by p.
extern char header[kHeaderLines][kLineCapacity];
// Defined in this order in one file, so fin is constructed first and
// destroyed last.
extern InStream fin;
extern OutStream fout;

}  // namespace gridlet
