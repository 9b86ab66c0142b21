// SPDX-License-Identifier: MIT
// Text mode, as DOS and Windows programs write their text and the
// programs write theirs everywhere: each "\n" leaves as "\r\n". Reading
// drops the CR again (gridlet/streams.cpp).
#pragma once

#include <string_view>

namespace sys::text_mode {

inline constexpr std::string_view kLineEnd = "\r\n";

// Hands `text` to `put` (which takes a std::string_view) in text mode: the
// runs between line feeds as they stand, each line feed as kLineEnd.
template <typename Put>
void write(std::string_view text, Put&& put) {
  for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    if (end > 0) put(text.substr(0, end));
    put(kLineEnd);
    text.remove_prefix(end + 1);
  }
  if (!text.empty()) put(text);
}

}  // namespace sys::text_mode
