// SPDX-License-Identifier: MIT
// Counting what a recording holds, for the tests that read the bytes a
// terminal was sent.
#pragma once

#include <string>

namespace support {

// How often `needle` stands in `haystack`, the occurrences not overlapping.
inline int count_of(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

}  // namespace support
