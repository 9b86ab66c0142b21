// Just enough of the compiled terminfo format to learn one capability:
// whether erasing fills with the current background (bce).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace console {

// Whether the bytes of a compiled terminfo entry set the boolean bce.
// Anything that is not a well-formed entry counts as "no".
bool entry_has_bce(std::string_view entry);

// The directories that may hold compiled entries, in search order:
// $TERMINFO, ~/.terminfo, each of $TERMINFO_DIRS, then the system ones.
// Any argument may be null (variable unset).
std::vector<std::string> terminfo_dirs(const char* terminfo, const char* home,
                                       const char* terminfo_dirs);

// Whether the first entry found for `term` in `dirs` sets bce; an unknown
// terminal has no bce.
bool terminal_has_bce(const std::string& term, const std::vector<std::string>& dirs);

}  // namespace console
