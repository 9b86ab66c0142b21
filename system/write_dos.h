// SPDX-License-Identifier: MIT
// The one write loop on DOS: every write the programs make to a handle (a
// file, a device, standard output and error) goes through write_all.
#pragma once

#include <cstdint>
#include <string_view>

namespace sys {

// A DOS handle.
using Handle = std::uint16_t;

// A write that takes fewer bytes than it was given: DOS's sign of a full
// disk, which it reports as no error of its own.
constexpr int kDiskFull = 0x27;

// Writes all of `bytes` to `handle` (INT 21h AH=40h), as many calls as it
// takes. True when every byte went out; otherwise `reason` has the DOS
// error code (kDiskFull for a short write), and the rest is lost.
bool write_all(Handle handle, std::string_view bytes, int& reason);

}  // namespace sys
