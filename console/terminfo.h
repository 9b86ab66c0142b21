// SPDX-License-Identifier: MIT
// Just enough of the compiled terminfo format to learn what the renderer
// relies on: colours, cursor addressing, repeat, erase and attributes; and
// enough of its parameter language to see what an entry's strings send.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The capabilities of one entry; an empty string or a negative number is
// a capability the entry does not list (or cancels).
struct Capabilities {
  bool bce = false;     // erasing fills with the current background
  int colors = -1;      // how many colours setaf/setab can select
  std::string cup;      // cursor addressing
  std::string rep;      // repeat the previous character
  std::string ech;      // erase characters from the cursor on
  std::string setaf;    // text colour
  std::string setab;    // background colour
  std::string bold;
  std::string blink;
  bool am = false;      // writing the last column wraps at once...
  bool xenl = false;    // ...unless the wrap waits for the next character
  std::string cuf;      // cursor forward n columns
  std::string cuf1;     // cursor forward one column
  bool rgb = false;     // setaf/setab take 24-bit colours (RGB or Tc)
  bool operator==(const Capabilities&) const = default;
};

// The capabilities in the bytes of a compiled entry, in the 16-bit or the
// 32-bit number format; nothing when the bytes are not a well-formed entry.
std::optional<Capabilities> parse_entry(std::string_view entry);

// `capability` with `params` put in (%p1 the first), as the terminal is
// to receive it, padding ($<...>) left out; nothing for a string that is
// not well formed, uses what the language here does not have, or divides
// where the processor would trap (INT_MIN / -1).
std::optional<std::string> expand(std::string_view capability, std::initializer_list<int> params);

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
