// SPDX-License-Identifier: MIT
// Just enough of the compiled terminfo format to learn what the renderer
// relies on: colours, cursor addressing, repeat, erase and attributes
// (what the entry's strings send is parameters.h's).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/capabilities.h"

namespace console {

// The capabilities in the bytes of a compiled entry, in the 16-bit or the
// 32-bit number format; nothing when the bytes are not a well-formed entry.
std::optional<Capabilities> parse_entry(std::string_view entry);

// The directories that may hold compiled entries, in search order:
// $TERMINFO, ~/.terminfo, each of $TERMINFO_DIRS, then the system ones.
// Any argument may be null (variable unset).
std::vector<std::string> terminfo_dirs(const char* terminfo, const char* home,
                                       const char* terminfo_dirs);

// The capabilities of the first entry found for `term` in `dirs` that can
// be read and parses: one that is no regular file, empty, over the size
// limit, refused or malformed is passed over for the next. Nothing for an
// unknown terminal.
std::optional<Capabilities> find_terminal(const std::string& term,
                                          const std::vector<std::string>& dirs);

}  // namespace console
