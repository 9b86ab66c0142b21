// SPDX-License-Identifier: MIT
// What the environment asks of the console on every platform.
#pragma once

namespace console {

// NO_COLOR, set to anything but the empty string: the same characters,
// without colours.
bool colours_refused(const char* no_color);

}  // namespace console
