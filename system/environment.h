// SPDX-License-Identifier: MIT
// How the programs read the environment, on every platform.
#pragma once

namespace sys {

// A variable counts as set when it holds anything but the empty string:
// NO_COLOR set to anything refuses colours, GRIDLET_NO_PAUSE skips the
// pauses, and an empty TERM or COLORTERM says nothing.
constexpr bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace sys
