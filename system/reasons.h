// SPDX-License-Identifier: MIT
// The failure reasons of the programs' own, beside the system's error
// codes (errno, GetLastError, DOS's): negative, so that they are never
// one of those.
#pragma once

namespace sys {

constexpr int kNotRegularFile = -1;        // a data file that is a FIFO, a device, ...
constexpr int kSameFile = -2;              // the result file is the data file itself
constexpr int kSameAsStandardOutput = -3;  // the file is where standard output writes

}  // namespace sys
