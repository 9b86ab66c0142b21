// SPDX-License-Identifier: MIT
// The one write loop on Windows: every write the programs make to a handle
// (a file, a pipe, the console's standard output and error) goes through
// write_all.
#pragma once

#include <windows.h>

#include <string_view>

namespace sys {

// A Windows handle.
using Handle = HANDLE;

// Writes all of `bytes` to `handle`, as many calls as it takes. True when
// every byte went out; otherwise `reason` has the system's error code, and
// the rest is lost.
bool write_all(Handle handle, std::string_view bytes, int& reason);

}  // namespace sys
