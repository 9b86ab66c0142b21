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
  EncodingDecision decision;
  decision.feed(window);
  return decision.result(truncated);
}

bool EncodingDecision::feed(std::string_view piece) {
  for (std::size_t i = 0; decided_ == nullptr && i < piece.size(); ++i) {
    const auto c = static_cast<unsigned char>(piece[i]);
    if (sequence_.length > 0) {
      const bool fits = sequence_.seen == 1 ? c >= sequence_.low && c <= sequence_.high
                                            : kUtf8.continues(c);
      if (!fits) {
        decided_ = &kCp866;
      } else if (++sequence_.seen == sequence_.length) {
        multibyte_ = true;
        sequence_ = Sequence{};
      }
      continue;
    }
    if (c == kCtrlZ) {
      decided_ = multibyte_ ? &kUtf8 : &kCp866;
    } else if (c >= kFirstNonAscii) {
      const SecondByte second = second_byte_after(c);
      if (second.empty()) {
        decided_ = &kCp866;
      } else {
        sequence_ = Sequence{second.low, second.high, kUtf8.character_bytes(c), 1};
      }
    }
  }
  return decided_ == nullptr;
}

// A sequence cut by the end of the window is no fault when the file goes
// on; the window then ends before it.
const Encoding& EncodingDecision::result(bool truncated) const {
  if (decided_ != nullptr) return *decided_;
  if (sequence_.length > 0) return truncated && multibyte_ ? kUtf8 : kCp866;
  return multibyte_ ? kUtf8 : kCp866;
}

}  // namespace gridlet
