// SPDX-License-Identifier: MIT
#include "gridlet/encoding.h"

#include <algorithm>

namespace gridlet {

namespace {

constexpr unsigned char kFirstNonAscii = 0x80;

// The range the second byte of a UTF-8 sequence must lie in after `lead`,
// which rules out overlong forms, surrogates and code points past
// U+10FFFF; empty when `lead` begins no valid sequence.
struct SecondByte {
  unsigned char low;
  unsigned char high;
  constexpr bool empty() const { return low > high; }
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

void EncodingDecision::look(std::string_view bytes) {
  const std::size_t count = std::min(bytes.size(), window_left());
  for (std::size_t i = 0; i < count && !broken_; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (due_ > 0) {
      const bool fits = second_next_ ? c >= second_low_ && c <= second_high_ : kUtf8.continues(c);
      second_next_ = false;
      broken_ = !fits;
      --due_;
      if (due_ == 0) multibyte_ = true;
      continue;
    }
    if (c < kFirstNonAscii) continue;
    const SecondByte second = second_byte_after(c);
    broken_ = second.empty();
    due_ = kUtf8.character_bytes(c) - 1;
    second_low_ = second.low;
    second_high_ = second.high;
    second_next_ = true;
  }
  seen_ += count;
}

const Encoding& EncodingDecision::decision(bool goes_on) const {
  if (broken_) return kCp866;
  // A sequence cut by the end of the window is no fault when the text
  // goes on; the window then ends before it.
  if (due_ > 0) return goes_on && multibyte_ ? kUtf8 : kCp866;
  return multibyte_ ? kUtf8 : kCp866;
}

}  // namespace gridlet
