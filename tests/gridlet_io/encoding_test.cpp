// SPDX-License-Identifier: MIT
// The encodings: how long a character is, the byte-order mark, the frame
// characters, and the encoding a data file's first bytes decide.
#include "gridlet/encoding.h"

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/gridlet_io/sample_text.h"
#include "tests/support/files.h"

namespace gridlet {
namespace {

using support::cp866_to_utf8;

// The decision over a window held whole; `truncated`: more of the file
// follows it.
const Encoding& decide_encoding(std::string_view window, bool truncated) {
  EncodingDecision decision;
  decision.look(window);
  return decision.decision(truncated);
}

// ---- Characters ---------------------------------------------------------

TEST(Encoding, CodePage866HasOneByteCharacters) {
  for (int c = 0; c <= 0xFF; ++c) {
    SCOPED_TRACE(c);
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_EQ(kCp866.character_bytes(byte), 1u);
    EXPECT_FALSE(kCp866.continues(byte));
  }
  EXPECT_EQ(kCp866.max_character_bytes(), 1u);
}

// Where one kind of byte ends and the next begins. A lead byte is counted
// with the bytes it announces even where the sequence would be invalid
// (overlong, past U+10FFFF), so no character is ever longer than four.
TEST(Encoding, Utf8CountsACharacterFromItsLeadByte) {
  struct Case {
    unsigned char byte;
    std::size_t bytes;
    bool continues;
  };
  const Case cases[] = {
      {0x00, 1, false}, {'A', 1, false},  {0x7F, 1, false}, {0x80, 1, true},  {0xBF, 1, true},
      {0xC0, 2, false}, {0xC2, 2, false}, {0xDF, 2, false}, {0xE0, 3, false}, {0xEF, 3, false},
      {0xF0, 4, false}, {0xF4, 4, false}, {0xF7, 4, false}, {0xF8, 1, false}, {0xFF, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(kUtf8.character_bytes(c.byte), c.bytes);
    EXPECT_EQ(kUtf8.continues(c.byte), c.continues);
  }
  EXPECT_EQ(kUtf8.max_character_bytes(), 4u);
  EXPECT_EQ(kMaxCharacterBytes, 4u);
}

// A character is its lead byte and the continuation bytes it announces,
// all of them.
bool is_one_character(const Encoding& encoding, std::string_view c) {
  if (c.empty() || encoding.character_bytes(static_cast<unsigned char>(c[0])) != c.size())
    return false;
  for (std::size_t i = 1; i < c.size(); ++i)
    if (!encoding.continues(static_cast<unsigned char>(c[i]))) return false;
  return true;
}

TEST(Encoding, Utf8CharactersOfEveryLength) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"ASCII", "a"},
      {"a Cyrillic letter", "\xd0\xa2"},
      {"the last of two bytes, U+07FF", "\xdf\xbf"},
      {"a frame character", "\xe2\x95\x90"},
      {"the last of the basic plane, U+FFFF", "\xef\xbf\xbf"},
      {"beyond the basic plane", "\xf0\x9f\x98\x80"},
      {"the last code point, U+10FFFF", "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& [name, character] : cases) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(is_one_character(kUtf8, character));
  }
}

// ---- What the table writes ---------------------------------------------

TEST(Encoding, FrameAndSeparatorAreOneCharacterEach) {
  for (const Encoding* encoding : {&kCp866, &kUtf8}) {
    EXPECT_TRUE(is_one_character(*encoding, encoding->frame()));
    EXPECT_TRUE(is_one_character(*encoding, encoding->separator()));
    EXPECT_NE(encoding->frame(), encoding->separator());
  }
}

TEST(Encoding, FrameCharactersAreTheSameInBoth) {
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {kCp866.frame(), kUtf8.frame()},
      {kCp866.separator(), kUtf8.separator()},
  };
  for (const auto& [cp866, utf8] : pairs) {
    const std::optional<std::string> converted = cp866_to_utf8(std::string(cp866));
    if (!converted) GTEST_SKIP() << "the system has no code page 866 converter (iconv)";
    EXPECT_EQ(*converted, utf8);
  }
}

// ---- The byte-order mark -----------------------------------------------

TEST(Encoding, AByteOrderMarkIsFoundOnlyWhole) {
  const std::string mark = "\xef\xbb\xbf";  // U+FEFF
  struct Case {
    const char* name;
    const Encoding* encoding;
    std::string text;
    std::size_t length;
  };
  const Case cases[] = {
      {"UTF-8, a mark and text", &kUtf8, mark + "h1\r\n", 3},
      {"UTF-8, the mark alone", &kUtf8, mark, 3},
      {"UTF-8, two marks: one is taken", &kUtf8, mark + mark, 3},
      {"UTF-8, no mark", &kUtf8, "h1\r\n", 0},
      {"UTF-8, a mark cut short", &kUtf8, "\xef\xbb", 0},
      {"UTF-8, a mark after the start", &kUtf8, " " + mark, 0},
      {"UTF-8, empty", &kUtf8, "", 0},
      {"code page 866 has none", &kCp866, mark + "h1\r\n", 0},
      {"code page 866, empty", &kCp866, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encoding->mark_length(c.text), c.length);
  }
  EXPECT_EQ(kUtf8.byte_order_mark(), mark);
  EXPECT_TRUE(kCp866.byte_order_mark().empty());
}

// ---- Deciding the encoding of a data file ------------------------------

std::string every_high_byte() {
  std::string out;
  for (int c = 0x80; c <= 0xFF; ++c) out += static_cast<char>(c);
  return out;
}

TEST(Encoding, CodePage866TextIsNeverUtf8) {
  const std::string high = every_high_byte();
  std::string spaced;  // every byte between spaces
  for (char c : high) spaced += std::string(" ") + c + " ";
  std::string in_words;  // every byte after an ASCII letter and before one
  for (char c : high) in_words += std::string("x") + c + "y\r\n";
  const std::pair<const char*, std::string> cases[] = {
      {"Russian text and a frame", kCp866Text},
      {"every byte 0x80-0xFF in a row", kCp866Text + high},
      {"every byte 0x80-0xFF between spaces", kCp866Text + spaced},
      {"every byte 0x80-0xFF inside words", in_words},
      {"frame lines only", "\xc9\xcd\xcd\xbb\r\n\xc8\xcd\xcd\xbc\r\n"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(&decide_encoding(text, false), &kCp866);
  }
}

TEST(Encoding, Utf8NeedsValidSequencesAndOneOfMoreThanOneByte) {
  struct Case {
    const char* name;
    std::string window;
    bool truncated;
    const Encoding* expected;
  };
  const Case cases[] = {
      {"pure ASCII reads the same either way", "h1\r\n1 2 3\r\n", false, &kCp866},
      {"empty", "", false, &kCp866},
      {"Cyrillic", "\xd0\xa2\xd0\xb0\xd0\xb1 1 2\r\n", false, &kUtf8},
      {"frame characters", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n", false, &kUtf8},
      {"a byte-order mark alone",
       "\xef\xbb\xbf"
       "1 2 3",
       false, &kUtf8},
      {"four bytes", "\xf0\x9f\x98\x80", false, &kUtf8},
      {"the first of two bytes, U+0080", "\xc2\x80", false, &kUtf8},
      {"the first of three bytes, U+0800", "\xe0\xa0\x80", false, &kUtf8},
      {"the last before the surrogates, U+D7FF", "\xed\x9f\xbf", false, &kUtf8},
      {"the first of four bytes, U+10000", "\xf0\x90\x80\x80", false, &kUtf8},
      {"the last code point, U+10FFFF", "\xf4\x8f\xbf\xbf", false, &kUtf8},
      {"a lone continuation byte", "\xd0\xa2 \xa2", false, &kCp866},
      {"overlong two bytes", "\xc0\xaf", false, &kCp866},
      {"overlong two bytes, U+007F", "\xc1\xbf", false, &kCp866},
      {"overlong three bytes", "\xe0\x80\xaf", false, &kCp866},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", false, &kCp866},
      {"a surrogate", "\xed\xa0\x80", false, &kCp866},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false, &kCp866},
      {"a lead byte past 0xF4", "\xf5\x80\x80\x80", false, &kCp866},
      {"a third byte that does not continue", "\xe2\x95\x41", false, &kCp866},
      {"0xFF", "\xd0\xa2\xff", false, &kCp866},
      {"cut at the end of the file", "\xd0\xa2\xd0", false, &kCp866},
      {"cut at the end of the window", "\xd0\xa2\xe2\x95", true, &kUtf8},
      {"cut at the end of the window, nothing before", "ab\xe2\x95", true, &kCp866},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(&decide_encoding(c.window, c.truncated), c.expected);
    // The same in pieces, as a stream reads them: cut anywhere, or a byte
    // at a time.
    for (std::size_t cut = 0; cut <= c.window.size(); ++cut) {
      EncodingDecision decision;
      decision.look(std::string_view(c.window).substr(0, cut));
      decision.look(std::string_view(c.window).substr(cut));
      EXPECT_EQ(&decision.decision(c.truncated), c.expected) << cut;
    }
    EncodingDecision bytewise;
    for (const char byte : c.window) bytewise.look(std::string_view(&byte, 1));
    EXPECT_EQ(&bytewise.decision(c.truncated), c.expected);
  }
}

// A byte that no UTF-8 text holds settles it at once; anything else is
// open up to the window's end, and bytes past it are not looked at.
TEST(Encoding, DecisionSettlesOnABrokenByteOrAWholeWindow) {
  EncodingDecision broken;
  broken.look("\xd0\xa2 \xff");
  EXPECT_TRUE(broken.settled());
  broken.look("\xd0\xa2");
  EXPECT_EQ(&broken.decision(false), &kCp866);

  EncodingDecision whole;
  whole.look("\xd0\xa2");
  EXPECT_FALSE(whole.settled());
  whole.look(std::string(kEncodingWindow, 'a'));
  EXPECT_EQ(whole.window_left(), 0u);
  whole.look("\xff");  // past the window
  EXPECT_EQ(&whole.decision(true), &kUtf8);
}

}  // namespace
}  // namespace gridlet
