// SPDX-License-Identifier: MIT
#include "encoding.h"

namespace gridlet {

namespace {

constexpr unsigned char kCtrlZ = 0x1A;
constexpr unsigned char kFirstNonAscii = 0x80;

// The range the second byte of a UTF-8 sequence must lie in after `lead`,
// which rules out overlong forms, surrogates and code points past
// U+10FFFF; empty when `lead` begins no valid sequence.
struct SecondByte {
  unsigned char low;
  unsigned char high;
  constexpr bool empty() const { return low > high; }
  constexpr bool holds(unsigned char c) const { return c >= low && c <= high; }
};
constexpr SecondByte kNoSequence = {1, 0};

constexpr SecondByte second_byte_after(unsigned char lead) {
  if (lead < 0xC2) return kNoSequence;  // a continuation byte, or overlong
  if (lead < 0xE0) return {0x80, 0xBF};
  if (lead == 0xE0) return {0xA0, 0xBF};
  if (lead == 0xED) return {0x80, 0x9F};
  if (lead < 0xF0) return {0x80, 0xBF};
  if (lead == 0xF0) return {0x90, 0xBF};
  if (lead < 0xF4) return {0x80, 0xBF};
  if (lead == 0xF4) return {0x80, 0x8F};
  return kNoSequence;
}

}  // namespace

const Encoding& decide_encoding(std::string_view window, bool truncated) {
  bool multibyte = false;
  std::size_t i = 0;
  while (i < window.size()) {
    const auto c = static_cast<unsigned char>(window[i]);
    if (c == kCtrlZ) break;
    if (c < kFirstNonAscii) {
      ++i;
      continue;
    }
    const SecondByte second = second_byte_after(c);
    if (second.empty()) return kCp866;
    const std::size_t length = kUtf8.character_bytes(c);
    for (std::size_t k = 1; k < length; ++k) {
      // A sequence cut by the end of the window is no fault when the file
      // goes on; the window then ends before it.
      if (i + k == window.size()) return truncated && multibyte ? kUtf8 : kCp866;
      const auto next = static_cast<unsigned char>(window[i + k]);
      const bool fits = k == 1 ? second.holds(next) : kUtf8.continues(next);
      if (!fits) return kCp866;
    }
    multibyte = true;
    i += length;
  }
  return multibyte ? kUtf8 : kCp866;
}

}  // namespace gridlet
