// SPDX-License-Identifier: MIT
// Terminfo's parameter language, enough of it to see what an entry's
// strings send: a capability's string with its parameters put in.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// `capability` with `params` put in (%p1 the first), as the terminal is
// to receive it, padding ($<...>) left out; nothing for a string that is
// not well formed, uses what the language here does not have, or divides
// where the processor would trap (INT_MIN / -1).
std::optional<std::string> expand(std::string_view capability, std::initializer_list<int> params);

}  // namespace console
