// SPDX-License-Identifier: MIT
// The encodings of Gridlet's text files: code page 866, one byte a
// character, and UTF-8, one to four bytes a character. Each is described
// once, here: how long a character is, the byte-order mark, and the frame
// characters of the result table. The streams hold which one is in force;
// the reader and the writer ask it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gridlet {

class Encoding {
 public:
  // The role of a byte by its top five bits: the length of the character
  // it begins, or kContinues for a byte that may continue one.
  using Roles = std::array<std::uint8_t, 32>;
  static constexpr std::uint8_t kContinues = 0;

  constexpr Encoding(const Roles& roles, std::string_view byte_order_mark, std::string_view frame,
                     std::string_view separator)
      : roles_(roles), byte_order_mark_(byte_order_mark), frame_(frame), separator_(separator) {}
  Encoding(const Encoding&) = delete;  // each encoding is described once
  Encoding& operator=(const Encoding&) = delete;

  // The bytes of the character that `lead` begins: the lead byte and the
  // continuation bytes it announces. A byte that begins no character (a
  // stray continuation byte, say) is a character of its own. Counting from
  // the lead keeps every character within max_character_bytes(), whatever
  // a broken stretch of a file holds.
  constexpr std::size_t character_bytes(unsigned char lead) const {
    const std::uint8_t role = role_of(lead);
    return role == kContinues ? 1 : role;
  }
  // Whether `c` may continue a character begun before it.
  constexpr bool continues(unsigned char c) const { return role_of(c) == kContinues; }
  constexpr std::size_t max_character_bytes() const {
    return *std::max_element(roles_.begin(), roles_.end());
  }

  // The mark that may open a file in this encoding; empty when it has none.
  constexpr std::string_view byte_order_mark() const { return byte_order_mark_; }
  // The length of the byte-order mark that `text` begins with, 0 when none.
  constexpr std::size_t mark_length(std::string_view text) const {
    const bool marked = !byte_order_mark_.empty() && text.starts_with(byte_order_mark_);
    return marked ? byte_order_mark_.size() : 0;
  }

  // The frame of a table row, "║", and the separator of its columns, "│".
  constexpr std::string_view frame() const { return frame_; }
  constexpr std::string_view separator() const { return separator_; }

 private:
  static constexpr int kRoleShift = 3;  // a role per top five bits
  constexpr std::uint8_t role_of(unsigned char c) const { return roles_[c >> kRoleShift]; }

  Roles roles_;
  std::string_view byte_order_mark_;
  std::string_view frame_;
  std::string_view separator_;
};

// Code page 866: every byte a character of its own, no byte-order mark.
inline constexpr Encoding kCp866({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                 "", "\xBA", "\xB3");

// UTF-8, by the top five bits of a byte: 0xxxx ASCII, 10xxx continuation,
// 110xx a lead of two bytes, 1110x of three, 11110 of four, 11111 a byte
// of its own.
inline constexpr Encoding kUtf8({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 3, 3, 4, 1},
                                "\xEF\xBB\xBF", "\xE2\x95\x91", "\xE2\x94\x82");

// The most bytes a character takes in any of the encodings: a line kept in
// memory has room for that many a character.
constexpr std::size_t kMaxCharacterBytes =
    std::max(kCp866.max_character_bytes(), kUtf8.max_character_bytes());

// How much of a data file's start decides its encoding.
constexpr std::size_t kEncodingWindow = 64 * 1024;

// The encoding of a data file, decided from the first kEncodingWindow
// bytes of its text: UTF-8 when they are valid UTF-8 and hold at least one
// multi-byte sequence, code page 866 otherwise (a pure-ASCII file reads the
// same either way). The bytes come in pieces of any size, as a stream
// reads them, so a buffer of any size will do; the stream ends the text
// (at a Ctrl-Z or at the end of the file) where it ends.
class EncodingDecision {
 public:
  // Looks at the next bytes of the text; those past the window are left
  // alone.
  void look(std::string_view bytes);
  // No byte more can change the decision: a byte that no UTF-8 text holds
  // came, so it is code page 866 whatever follows.
  bool settled() const { return broken_; }
  // The bytes still to look at before the window is whole.
  std::size_t window_left() const { return kEncodingWindow - seen_; }
  // The decision on the bytes looked at. `goes_on`: the text holds more
  // than the window, so that a sequence cut by the window's end is no
  // fault.
  const Encoding& decision(bool goes_on) const;

 private:
  std::size_t seen_ = 0;
  bool broken_ = false;     // a byte that no UTF-8 text holds there
  bool multibyte_ = false;  // a whole multi-byte sequence came
  // The sequence under way: the bytes it still takes, and the range of
  // its second byte while that is the next.
  std::size_t due_ = 0;
  unsigned char second_low_ = 0;
  unsigned char second_high_ = 0;
  bool second_next_ = false;
};

}  // namespace gridlet
