// SPDX-License-Identifier: MIT
#include "gridlet/number_read.h"

#include <gtest/gtest.h>

#include "tests/numbers/stream_read.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using gridlet::kStreamBuffer;
using gridlet::ReadStatus;
using numbers::read_through_stream;
using numbers::StreamRead;

constexpr float kUntouched = 42.0f;

StreamRead read(std::string_view text, std::size_t offset = 0) {
  return read_through_stream(text, offset, kUntouched);
}

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// x × 10^e by the general conversion, negated when negative, as the stored
// bits of a single-precision value (the largest finite one, signed, when
// beyond the single range).
std::uint32_t single_bits(gridlet::Extended x, std::int32_t e, bool negative) {
  using namespace gridlet::number_read_detail;
  return magnitude_apart(x, e) | (negative ? kSign : 0);
}

// What a mantissa's digits are worth, in whichever accumulator holds them.
gridlet::Extended value_of(const gridlet::number_read_detail::Mantissa& m) {
  return m.extended ? m.x : gridlet::Extended(m.leading);
}

void apply_exponent(gridlet::number_read_detail::Mantissa& m, bool negative,
                    std::int32_t magnitude) {
  m.e = gridlet::number_read_detail::with_exponent(m.e, negative, magnitude);
}

std::string show(ReadStatus s) {
  switch (s) {
    case ReadStatus::stored: return "stored";
    case ReadStatus::failed: return "failed";
    case ReadStatus::failed_at_end: return "failed_at_end";
  }
  return "?";
}

struct ReadCase {
  std::string text;
  ReadStatus status;
  float value;  // the cell afterwards: kUntouched when nothing is stored
  std::size_t consumed;
};

// Test names carry the text, so bytes outside printable ASCII are escaped.
void PrintTo(const ReadCase& c, std::ostream* os) {
  static const char kHex[] = "0123456789ABCDEF";
  *os << '"';
  for (const char ch : c.text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      *os << ch;
    } else {
      *os << "\\x" << kHex[byte >> 4] << kHex[byte & 0xF];
    }
  }
  *os << '"';
}

class NumberReadTable : public ::testing::TestWithParam<ReadCase> {};

// Compared bit for bit, so that -0 and 0 differ. Each text is read at the
// start of the file, and placed so that the end of the stream's first
// buffer falls before each of its bytes and just after it.
TEST_P(NumberReadTable, StoresAndConsumes) {
  const ReadCase& c = GetParam();
  std::vector<std::size_t> offsets = {0};
  for (std::size_t split = 0; split <= c.text.size() + 1; ++split)
    if (split <= kStreamBuffer) offsets.push_back(kStreamBuffer - split);
  for (const std::size_t offset : offsets) {
    const StreamRead r = read(c.text, offset);
    EXPECT_EQ(show(r.status), show(c.status)) << offset;
    EXPECT_EQ(bits(r.cell), bits(c.value))
        << offset << ": " << std::hexfloat << r.cell << " vs " << c.value;
    EXPECT_EQ(r.consumed, c.consumed) << offset;
  }
}

constexpr auto S = ReadStatus::stored;
constexpr auto F = ReadStatus::failed;
constexpr auto FE = ReadStatus::failed_at_end;

// Each text as the data file would have it where a number is expected,
// followed by a space.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberReadTable,
    ::testing::Values(ReadCase{"12 ", S, 12.0f, 2}, ReadCase{"-3.25 ", S, -3.25f, 5},
                      ReadCase{"+5 ", S, 5.0f, 2}, ReadCase{".5 ", S, 0.5f, 2},
                      ReadCase{"5. ", S, 5.0f, 2}, ReadCase{"1e3 ", S, 1000.0f, 3},
                      ReadCase{"1E3 ", S, 1000.0f, 3}, ReadCase{"1e+3 ", S, 1000.0f, 4},
                      ReadCase{"2.5e-3 ", S, 0.0025f, 6}, ReadCase{"1e40 ", S, FLT_MAX, 4},
                      ReadCase{"-1e40 ", S, -FLT_MAX, 5}, ReadCase{"1e-40 ", S, 1e-40f, 5},
                      ReadCase{"1e-50 ", S, 0.0f, 5}, ReadCase{"1e ", F, kUntouched, 2},
                      ReadCase{"1e+ ", F, kUntouched, 3}, ReadCase{"1E- ", F, kUntouched, 3},
                      ReadCase{". ", F, kUntouched, 1}, ReadCase{"+ ", F, kUntouched, 1},
                      ReadCase{"- ", F, kUntouched, 1}, ReadCase{"abc ", F, kUntouched, 0},
                      ReadCase{"nan ", F, kUntouched, 0}, ReadCase{"inf ", F, kUntouched, 0},
                      ReadCase{"1,5 ", S, 1.0f, 1}, ReadCase{",5 ", F, kUntouched, 0},
                      ReadCase{"1-2 ", S, 1.0f, 1}, ReadCase{"1.5.5 ", S, 1.5f, 3},
                      ReadCase{"2e3.5 ", S, 2000.0f, 3}));

INSTANTIATE_TEST_SUITE_P(
    WhiteSpaceAndEnd, NumberReadTable,
    ::testing::Values(ReadCase{"\t\n\v\f\r 7 ", S, 7.0f, 7}, ReadCase{"7", S, 7.0f, 1},
                      ReadCase{"", FE, kUntouched, 0}, ReadCase{" \n\t", FE, kUntouched, 3},
                      ReadCase{"-", FE, kUntouched, 1}, ReadCase{".", FE, kUntouched, 1},
                      ReadCase{"1e", FE, kUntouched, 2}, ReadCase{"1e-", FE, kUntouched, 3},
                      ReadCase{"2.5e-3", S, 0.0025f, 6},
                      ReadCase{std::string("\0 1", 3), F, kUntouched, 0},
                      ReadCase{"\xFF"
                               "1",
                               F, kUntouched, 0},
                      ReadCase{" \xFF", F, kUntouched, 1}, ReadCase{"--1", F, kUntouched, 1},
                      ReadCase{"+-1", F, kUntouched, 1}, ReadCase{"e5", F, kUntouched, 0},
                      ReadCase{"1e5x", S, 1e5f, 3}, ReadCase{"1x", S, 1.0f, 1},
                      ReadCase{"1ee", F, kUntouched, 2}));

INSTANTIATE_TEST_SUITE_P(
    Values, NumberReadTable,
    ::testing::Values(
        ReadCase{"0 ", S, 0.0f, 1}, ReadCase{"-0 ", S, -0.0f, 2}, ReadCase{"-0.0e-7 ", S, -0.0f, 7},
        ReadCase{"000000000000000000000000000012.50 ", S, 12.5f, 33},
        ReadCase{"0.000000000000000000000000000000125e30 ", S, 0.125f, 38},
        ReadCase{"3.4028234663852886e38 ", S, FLT_MAX, 21},
        ReadCase{"3.4028236e38 ", S, FLT_MAX, 12}, ReadCase{"1.4e-45 ", S, FLT_TRUE_MIN, 7},
        ReadCase{"7.1e-46 ", S, FLT_TRUE_MIN, 7}, ReadCase{"7e-46 ", S, 0.0f, 5},
        ReadCase{"1.1754943508e-38 ", S, FLT_MIN, 16}, ReadCase{"16777217 ", S, 16777216.0f, 8},
        ReadCase{"16777219 ", S, 16777220.0f, 8}, ReadCase{"0.1 ", S, 0.1f, 3},
        ReadCase{"123456789012345678901234567890 ", S, 123456789012345678901234567890.0f, 30}));

// Exponents of any length, and values far outside both ranges.
INSTANTIATE_TEST_SUITE_P(Extremes, NumberReadTable,
                         ::testing::Values(
                             // A zero mantissa is 0 whatever its exponent.
                             ReadCase{"0e5000 ", S, 0.0f, 6}, ReadCase{"-0e5000 ", S, -0.0f, 7},
                             ReadCase{"0.000e999999999999 ", S, 0.0f, 18},
                             ReadCase{"1e5000 ", S, FLT_MAX, 6},
                             ReadCase{"-1e4933 ", S, -FLT_MAX, 7},
                             ReadCase{"1e4932 ", S, FLT_MAX, 6}, ReadCase{"1e-5000 ", S, 0.0f, 7},
                             ReadCase{"-1e-5000 ", S, -0.0f, 8},
                             ReadCase{"1e999999999999999999 ", S, FLT_MAX, 20},
                             ReadCase{"1e-999999999999999999 ", S, 0.0f, 21},
                             ReadCase{"1e00000000000000000000000000000000003 ", S, 1000.0f, 37},
                             ReadCase{"1e-4931 ", S, 0.0f, 7}, ReadCase{"1e-4932 ", S, 0.0f, 7}));

// The stream drops every CR byte, inside a number too, and a Ctrl-Z byte
// ends the file: what it no longer gives counts as consumed.
INSTANTIATE_TEST_SUITE_P(
    CarriageReturnsAndCtrlZ, NumberReadTable,
    ::testing::Values(ReadCase{"12\r34 ", S, 1234.0f, 5}, ReadCase{"1\r\n", S, 1.0f, 2},
                      ReadCase{"1\r", S, 1.0f, 2}, ReadCase{"5\r\r\r", S, 5.0f, 4},
                      ReadCase{"1\r\r.5\r ", S, 1.5f, 6}, ReadCase{"1e\r5 ", S, 1e5f, 4},
                      ReadCase{"1e-\r\r5\r\n", S, 1e-5f, 7}, ReadCase{"-\r7 ", S, -7.0f, 3},
                      ReadCase{"\r\n\r 7\r\n", S, 7.0f, 6}, ReadCase{"7\r-1 ", S, 7.0f, 2},
                      ReadCase{"7\r\x1A", S, 7.0f, 3},
                      ReadCase{"7\x1A"
                               "8",
                               S, 7.0f, 3},
                      ReadCase{"\x1A"
                               "7",
                               FE, kUntouched, 2},
                      ReadCase{" \x1A 7", FE, kUntouched, 4}, ReadCase{"1e\x1A", FE, kUntouched, 3},
                      ReadCase{"-\x1A"
                               "1",
                               FE, kUntouched, 3},
                      ReadCase{"1\x1A", S, 1.0f, 2}, ReadCase{"\r", FE, kUntouched, 1},
                      ReadCase{"\r\r\x1A", FE, kUntouched, 3}, ReadCase{"1.\re5 ", S, 1e5f, 5},
                      ReadCase{"12345678901234567\r890 ", S, 12345678901234567890.0f, 21}));

// Reads numbers one after another from one stream, as the reader of a
// data file does, until one fails or the text ends.
struct Sequence {
  std::vector<float> values;
  ReadStatus last;
  std::size_t consumed;
};

Sequence read_all(std::string_view text) {
  const numbers::StreamSequence s = numbers::read_all_through_stream(text, kUntouched);
  return {s.values, s.last.status, s.last.consumed};
}

TEST(NumberRead, ANumberEndsWhereTheNextCanBegin) {
  struct Case {
    const char* text;
    std::vector<float> values;
    ReadStatus last;
    std::size_t consumed;
  };
  const Case cases[] = {
      {"1-2 ", {1.0f, -2.0f}, FE, 4},
      {"1.5.5 ", {1.5f, 0.5f}, FE, 6},
      {"2e3.5 ", {2000.0f, 0.5f}, FE, 6},
      {"1,5 ", {1.0f}, F, 1},
      {"1 2\n3\t\t4\r\n\n5", {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, FE, 12},
      {"+1+2-3.e1", {1.0f, 2.0f, -30.0f}, FE, 9},
      {"1e2e3", {100.0f}, F, 3},
      {"7 1e x", {7.0f}, F, 4},
  };
  for (const Case& c : cases) {
    const Sequence s = read_all(c.text);
    EXPECT_EQ(s.values, c.values) << c.text;
    EXPECT_EQ(show(s.last), show(c.last)) << c.text;
    EXPECT_EQ(s.consumed, c.consumed) << c.text;
  }
}

// A mantissa too long for the extended range: digits beyond what it holds
// raise the exponent before the point and are passed over after it.
TEST(NumberRead, MantissaBeyondTheExtendedRange) {
  const std::string ones(5000, '1');
  const std::string one_and_zeros = "1" + std::string(5000, '0');
  struct Case {
    std::string text;
    float value;
  };
  const Case cases[] = {
      {one_and_zeros, FLT_MAX},
      {"-" + one_and_zeros, -FLT_MAX},
      {one_and_zeros + "e-5000", 1.0f},
      {one_and_zeros + ".999999e-5000", 1.0f},
      {one_and_zeros + "e-4990", 1e10f},
      {one_and_zeros + "e-5040", 1e-40f},
      {ones + "e-4999", 1.11111111111111111f},
      {"0." + ones, 0.11111111111111111f},
      {"0." + std::string(6000, '0') + ones + "e6000", 0.11111111111111111f},
      {ones + "." + ones + "e-5000", 0.11111111111111111f},
      {"0e" + std::string(100000, '9'), 0.0f},
  };
  for (const Case& c : cases) {
    const StreamRead r = read(c.text + " ");
    EXPECT_EQ(show(r.status), "stored") << c.text.size();
    EXPECT_EQ(r.cell, c.value) << c.text.size() << " " << std::hexfloat << r.cell;
    EXPECT_EQ(r.consumed, c.text.size());
  }
}

// The decimal exponent saturates far beyond every value that matters, so
// that no number of digits overflows it; past the bound the result is
// already 0 or the largest float, whatever the exponent part says.
TEST(NumberRead, DecimalExponentSaturates) {
  using namespace gridlet::number_read_detail;
  constexpr std::int32_t kClampedExponentMax = kExponentDigitsStop * 10;
  EXPECT_EQ(lowered(-kMantissaExponentLimit), -kMantissaExponentLimit);
  EXPECT_EQ(lowered(-kMantissaExponentLimit + 1), -kMantissaExponentLimit);
  EXPECT_EQ(raised(kMantissaExponentLimit), kMantissaExponentLimit);
  EXPECT_EQ(raised(kMantissaExponentLimit - 1), kMantissaExponentLimit);

  Mantissa tiny;
  tiny.e = -kMantissaExponentLimit + 1;
  for (int i = 0; i < 3; ++i) tiny.fraction_digit(1);
  EXPECT_EQ(tiny.e, -kMantissaExponentLimit);
  Mantissa tiny_raised = tiny;
  apply_exponent(tiny_raised, false, kClampedExponentMax);
  EXPECT_EQ(single_bits(value_of(tiny_raised), tiny_raised.e, false), bits(0.0f));
  apply_exponent(tiny, true, kClampedExponentMax);
  EXPECT_EQ(tiny.e, -kExponentClamp);

  Mantissa huge;
  huge.leading = Mantissa::kOutOfUse;
  huge.x = 1;
  huge.extended = true;
  huge.full = true;
  huge.e = kMantissaExponentLimit - 1;
  for (int i = 0; i < 3; ++i) huge.integer_digit(1);
  EXPECT_EQ(huge.e, kMantissaExponentLimit);
  apply_exponent(huge, true, kClampedExponentMax);
  EXPECT_EQ(single_bits(value_of(huge), huge.e, true), bits(-FLT_MAX));
}

// The text in pieces of `size` bytes, as a stream with a buffer that
// small would hold it.
class Pieces {
 public:
  Pieces(std::string_view text, std::size_t size) : text_(text), size_(size) {}
  std::string_view held() const { return text_.substr(pos_, std::min(end_, text_.size()) - pos_); }
  void skip(std::size_t count) { pos_ += count; }
  bool next_buffer() {
    if (end_ >= text_.size()) return false;
    end_ += size_;
    return true;
  }
  std::size_t consumed() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

StreamRead read_in_pieces(std::string_view text, std::size_t size) {
  Pieces in(text, size);
  StreamRead r{ReadStatus::failed, kUntouched, 0};
  r.status = gridlet::read_number(in, r.cell);
  r.consumed = in.consumed();
  return r;
}

// Texts around every bound of the digits' word and of the mantissa's 19
// digits, the power table and the byte after the number.
std::vector<std::string> texts_around_bounds() {
  const std::string nineteen = "1844674407370955161";
  const std::string largest = "9999999999999999999";
  const std::vector<std::string> mantissas = {"1",
                                              "-7",
                                              "+0",
                                              "-0",
                                              "0.0",
                                              nineteen,
                                              "-" + nineteen,
                                              nineteen + "6",
                                              largest,
                                              largest + "9",
                                              "18446744073709551615",
                                              "18446744073709551616",
                                              "0" + largest,
                                              "00000000000000000001",
                                              "." + largest,
                                              "9." + std::string(18, '9'),
                                              "9." + std::string(19, '9'),
                                              "1234567890.123456789",
                                              "1234567890.1234567890",
                                              "0.000000000000000000000000000001",
                                              "5.",
                                              ".5",
                                              "16777217",
                                              "16777217.0000001",
                                              "12345678",
                                              "123456789",
                                              "1234567.8",
                                              "  \t\n 42",
                                              "+",
                                              "-.",
                                              "."};
  const std::vector<std::string> exponents = {
      "",         "e0",           "e+1",   "e-1",   "e27",   "e-27",  "e28",   "e-28",
      "e127",     "e128",         "e-127", "e-128", "e-146", "e-165", "e38",   "e39",
      "e-39",     "e-45",         "e-46",  "e0127", "E+000", "e-155", "e4932", "e-4932",
      "e-100000", "e99999999999", "e",     "e+",    "ex"};
  const std::vector<std::string> ends = {"", " ", "x", ".5", "-1", std::string(40, '0')};
  std::vector<std::string> texts;
  for (const std::string& mantissa : mantissas)
    for (const std::string& exponent : exponents)
      for (const std::string& end : ends) texts.push_back(mantissa + exponent + end);
  return texts;
}

// The read stops at the end of any piece and goes on from there: a text
// in pieces of a byte, of a few bytes, whole, and through the stream with
// its buffer's end a few bytes in, all read alike.
TEST(NumberRead, AnyPiecesReadAlike) {
  for (const std::string& text : texts_around_bounds()) {
    const StreamRead whole = read_in_pieces(text, text.size() + 1);
    for (const std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{9}}) {
      const StreamRead r = read_in_pieces(text, size);
      EXPECT_EQ(show(r.status), show(whole.status)) << text << " in pieces of " << size;
      EXPECT_EQ(bits(r.cell), bits(whole.cell)) << text << " in pieces of " << size;
      EXPECT_EQ(r.consumed, whole.consumed) << text << " in pieces of " << size;
    }
    for (const std::size_t offset : {std::size_t{0}, kStreamBuffer - 3}) {
      const StreamRead r = read(text, offset);
      EXPECT_EQ(show(r.status), show(whole.status)) << text << " at " << offset;
      EXPECT_EQ(bits(r.cell), bits(whole.cell)) << text << " at " << offset;
      EXPECT_EQ(r.consumed, whole.consumed) << text << " at " << offset;
    }
  }
}

// The read in line, where there is room for it, and the general scan
// agree on every text the first takes; what it leaves it leaves whole,
// storing nothing and taking no more than white space. Each text stands as
// a data file has it: after white space or none, and with more of the file
// after it.
TEST(NumberRead, EverydayAsTheGeneralScan) {
  using gridlet::number_read_detail::everyday;
  using gridlet::number_read_detail::kEverydayReach;
  using gridlet::number_read_detail::NumberRead;
  using gridlet::number_read_detail::Step;
  const std::string more_of_the_file(kEverydayReach, ' ');
  int in_line = 0;
  for (const std::string& text : texts_around_bounds()) {
    for (const char* before : {"", " ", "\n  "}) {
      const std::string piece = before + text + more_of_the_file;
      float fast_cell = kUntouched;
      float general_cell = kUntouched;
      const Step fast = everyday(piece, fast_cell);
      const Step general = NumberRead().start(piece, general_cell);
      if (!fast.ended) {
        EXPECT_EQ(bits(fast_cell), bits(kUntouched)) << piece;
        EXPECT_LE(fast.taken, piece.find_first_not_of(" \n")) << piece;
        continue;
      }
      ++in_line;
      EXPECT_TRUE(general.ended) << piece;
      EXPECT_EQ(show(fast.status), show(general.status)) << piece;
      EXPECT_EQ(bits(fast_cell), bits(general_cell)) << piece;
      EXPECT_EQ(fast.taken, general.taken) << piece;
    }
  }
  EXPECT_GT(in_line, 0);
}

// The usual forms of numbers are read in line, so that the everyday read
// stays the fast one: their texts and, after them, what a data file has.
TEST(NumberRead, UsualNumbersReadInLine) {
  using gridlet::number_read_detail::everyday;
  using gridlet::number_read_detail::kEverydayReach;
  const char* const usual[] = {"0",
                               "-7",
                               "0.0",
                               "12345",
                               "1.5e3",
                               "+.5E+7",
                               "-1.2345678e-30",
                               "5.",
                               "6.5e0",
                               "3.40282e38",
                               "1.17549e-38",
                               "999999999999999.9999",
                               "0.389400",
                               "123456789012345.6789",
                               "-1234567.89012345"};
  for (const char* text : usual) {
    for (const char* after : {" ", "\r\n", "\n"}) {
      const std::string piece = std::string(" ") + text + after + std::string(kEverydayReach, '1');
      float cell = kUntouched;
      float general_cell = kUntouched;
      EXPECT_TRUE(everyday(piece, cell).ended) << text;
      gridlet::number_read_detail::NumberRead().start(piece, general_cell);
      EXPECT_EQ(bits(cell), bits(general_cell)) << text;
    }
  }
}

// x·y mod m and 2^-t mod m for an odd m below 2^63 and x, y below m, by
// doubling and adding, so that no step leaves 64 bits.
std::uint64_t times_mod(std::uint64_t x, std::uint64_t y, std::uint64_t m) {
  std::uint64_t r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    r = (2 * r) % m;
    if (((y >> bit) & 1) != 0) r = (r + x) % m;
  }
  return r;
}

std::uint64_t inverse_power_of_two_mod(unsigned t, std::uint64_t m) {
  const std::uint64_t half = (m + 1) / 2;  // the inverse of 2
  std::uint64_t r = 1;
  for (unsigned i = 0; i < t; ++i) r = times_mod(r, half, m);
  return r;
}

// The everyday value agrees with the general one, which divides exactly:
// for every exponent of the table, and for mantissas whose quotient by
// 10^26 or 10^27 lies as near a half of its last place as any can, where
// the value is computed by division.
TEST(NumberRead, EverydayValueAsTheGeneralOne) {
  std::mt19937_64 gen(20261226);
  std::vector<std::uint64_t> mantissas = {1, 5, 9, 10, 99, 12345, 16777217, 9999999999999999999u};
  for (int i = 0; i < 40; ++i) mantissas.push_back(gen() % 10000000000000000000u);
  for (int i = 0; i < 20; ++i) mantissas.push_back(gen() % 100000000);
  for (const std::uint64_t x : mantissas) {
    for (int k = -127; k <= 127; ++k) {
      const std::string text = std::to_string(x) + "e" + std::to_string(k) + " ";
      const StreamRead r = read(text);
      EXPECT_EQ(bits(r.cell), single_bits(x, k, false)) << text;
    }
  }
  // x·2^t ≡ (5^k ± 1) / 2 (mod 5^k) puts the quotient x / 10^k within
  // 2^-(k·log2(5) + 1) of a half: for each count t of the shift that
  // normalising x and dividing may make.
  int near_halves = 0;
  for (const unsigned k : {26u, 27u}) {
    std::uint64_t five_to_k = 1;
    for (unsigned i = 0; i < k; ++i) five_to_k *= 5;
    for (const std::uint64_t h : {(five_to_k - 1) / 2, (five_to_k + 1) / 2}) {
      for (unsigned t = 0; t < 200; ++t) {
        const std::uint64_t x = times_mod(h, inverse_power_of_two_mod(t, five_to_k), five_to_k);
        if (x == 0) continue;
        const std::string text = std::to_string(x) + "e-" + std::to_string(k) + " ";
        const StreamRead r = read(text);
        EXPECT_EQ(bits(r.cell), single_bits(x, -static_cast<int>(k), false)) << text;
        ++near_halves;
      }
    }
  }
  EXPECT_GT(near_halves, 0);
}

// "0." and then zeros, then a tail, made a buffer at a time on demand.
class ManyZeros {
 public:
  ManyZeros(std::uint64_t zeros, std::string tail) : zeros_(zeros), tail_(std::move(tail)) {
    fill();
  }
  std::string_view held() const { return std::string_view(buffer_).substr(pos_); }
  void skip(std::size_t count) {
    pos_ += count;
    consumed_ += count;
  }
  bool next_buffer() {
    made_ += buffer_.size();
    fill();
    return !buffer_.empty();
  }
  std::uint64_t consumed() const { return consumed_; }

 private:
  void fill() {
    buffer_.clear();
    pos_ = 0;
    for (std::uint64_t at = made_; buffer_.size() < kStreamBuffer; ++at) {
      if (at < 2) {
        buffer_ += "0."[at];
      } else if (at < 2 + zeros_) {
        buffer_ += '0';
      } else if (at - 2 - zeros_ < tail_.size()) {
        buffer_ += tail_[at - 2 - zeros_];
      } else {
        break;
      }
    }
  }
  std::uint64_t zeros_;
  std::string tail_;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::uint64_t made_ = 0;
  std::uint64_t consumed_ = 0;
};

TEST(NumberRead, MillionsOfFractionDigits) {
  const std::size_t zeros = 10'000'000;
  struct Case {
    std::string tail;
    float value;
  };
  // The exponent part counts at most six digits, so it cannot bring such
  // a number back: all of these are 0.
  const Case cases[] = {{"1", 0.0f}, {"1e+99999999", 0.0f}, {"1e-1", 0.0f}};
  for (const Case& c : cases) {
    const std::string text = "0." + std::string(zeros, '0') + c.tail;
    const StreamRead r = read(text);
    EXPECT_EQ(show(r.status), "stored");
    EXPECT_EQ(bits(r.cell), bits(c.value)) << c.tail;
    EXPECT_EQ(r.consumed, text.size());
  }
}

// More than 2^31 fraction digits, made on demand: seconds of work, so it
// runs only when GRIDLET_LONG_TESTS is set.
TEST(NumberRead, MoreFractionDigitsThanTheExponentCounts) {
  if (std::getenv("GRIDLET_LONG_TESTS") == nullptr) GTEST_SKIP() << "set GRIDLET_LONG_TESTS to run";
  const std::uint64_t zeros = (std::uint64_t{1} << 31) + 10;
  ManyZeros in(zeros, "1e+2147483647");
  float cell = kUntouched;
  EXPECT_EQ(show(gridlet::read_number(in, cell)), "stored");
  EXPECT_EQ(bits(cell), bits(0.0f));
  EXPECT_EQ(in.consumed(), 2 + zeros + 13);
}

}  // namespace
