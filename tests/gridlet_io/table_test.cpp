// SPDX-License-Identifier: MIT
// The result table: row lines byte for byte, the header lines between
// them, and the whole result file from a data file.
#include "gridlet/table.h"

#include <cstring>
#include <optional>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gridlet/enter.h"
#include "tests/support/files.h"
#include "gridlet/globals.h"

namespace gridlet {
namespace {

using support::cp866_to_utf8;
using support::read_bytes;
using support::TempDir;
using support::write_bytes;

// "BA 31 65" -> the bytes 0xBA 0x31 0x65.
std::string from_hex(const std::string& hex) {
  std::istringstream in(hex);
  std::string bytes;
  // An unsigned and not a char: extraction into a char would take a single character and not a
  // hexadecimal number.
  unsigned byte;
  while (in >> std::hex >> byte) bytes.push_back(static_cast<char>(byte));
  return bytes;
}

void set_header(int line, const std::string& text) {
  // Strictly shorter, so that the cleared line keeps at least one NUL after the text. A failed
  // ASSERT leaves only this helper, not the test that called it.
  ASSERT_LT(text.size(), kLineBytes);
  // header is shared by all the tests; clearing the whole line removes what a longer text left
  // behind.
  std::memset(header[line], 0, kLineBytes);
  std::memcpy(header[line], text.data(), text.size());
}

// What p writes for a and header lines 5 and 6 into a fresh file.
std::string run_p(float a[][n], const std::string& line5, const std::string& line6) {
  TempDir dir;
  // Index 4 holds the line written between rows and index 5 the one written after the last row.
  set_header(4, line5);
  set_header(5, line6);
  // p writes to the global fout and neither opens nor closes it. Both are done here, and the file
  // is read only after the close, when no text can be left in the buffer.
  fout.open(dir.file("function.txt").c_str());
  EXPECT_TRUE(fout.good());
  p(a);
  EXPECT_TRUE(fout.is_open());
  fout.close();
  EXPECT_FALSE(fout.io_error());
  return read_bytes(dir.file("function.txt")).value();
}

// The lines of a file, each with its CR LF.
std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each piece keeps its CR LF, and the next search starts just past it: "a\r\nb" gives "a\r\n"
  // and then, below, "b".
  for (std::size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(file.substr(start, end + 2 - start));
  // A tail without a line end is kept as one more element, so it upsets the line counts in the
  // tests and does not vanish.
  if (start < file.size()) lines.push_back(file.substr(start));
  return lines;
}

// A frame byte, six fields of ten bytes ("0e+00" and five spaces) with five bars between them, a
// frame byte and CR LF: 1 + 60 + 5 + 1 + 2 = 69 bytes.
const std::string kZeroRow = from_hex(
    "BA 30 65 2B 30 30 20 20 20 20 20 B3 30 65 2B 30 30 20 20 20 20 20 B3"
    " 30 65 2B 30 30 20 20 20 20 20 B3 30 65 2B 30 30 20 20 20 20 20 B3"
    " 30 65 2B 30 30 20 20 20 20 20 B3 30 65 2B 30 30 20 20 20 20 20 BA 0D 0A");

TEST(Table, RowOfMixedValuesByteForByte) {
  // Only the first row is given; the language sets the other rows to zero.
  float a[m][n] = {{1.0f, 1.5f, -2.25f, 0.1f, 12345.678f, -1.23456f}};
  const std::vector<std::string> lines = lines_of(run_p(a, "sep", "end"));
  ASSERT_EQ(lines.size(), 10u);
  const std::string row = from_hex(
      "BA 31 65 2B 30 30 20 20 20 20 20 B3 31 2E 35 65 2B 30 30 20 20 20 B3 2D 32 2E 32 35"
      " 65 2B 30 30 20 B3 31 65 2D 30 31 20 20 20 20 20 B3 31 2E 32 33 34 36 65 2B 30 34 B3"
      " 2D 31 2E 32 33 34 36 65 2B 30 30 BA 0D 0A");
  // One byte more than a row of zeros, because -1.2346e+00 takes 11 characters in a field of 10.
  ASSERT_EQ(row.size(), 70u);
  EXPECT_EQ(lines[0], row);
  EXPECT_EQ(lines[1], "sep\r\n");
}

TEST(Table, UnsetMatrixGivesRowsOfZeros) {
  ASSERT_EQ(kZeroRow.size(), 69u);
  float a[m][n] = {};
  const std::string file = run_p(a, "sep", "end");
  std::string expected;
  for (int i = 0; i < m; ++i) expected += kZeroRow + (i < m - 1 ? "sep\r\n" : "end\r\n");
  EXPECT_EQ(file, expected);
}

TEST(Table, EveryRowFollowedBySeparatorAndLastByClosingLine) {
  float a[m][n] = {};
  for (int i = 0; i < m; ++i) a[i][0] = static_cast<float>(i + 1);
  const std::vector<std::string> lines = lines_of(run_p(a, "-", "="));
  ASSERT_EQ(lines.size(), 10u);
  for (int i = 0; i < m; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[2 * i].substr(0, 6), "\xBA" + std::to_string(i + 1) + "e+00");
    EXPECT_EQ(lines[2 * i + 1], i < m - 1 ? "-\r\n" : "=\r\n");
  }
}

TEST(Table, EmptySeparatorAndClosingLinesStillGiveTheirLineEnds) {
  float a[m][n] = {};
  const std::vector<std::string> lines = lines_of(run_p(a, "", ""));
  ASSERT_EQ(lines.size(), 10u);
  for (int i = 0; i < m; ++i) {
    EXPECT_EQ(lines[2 * i], kZeroRow);
    EXPECT_EQ(lines[2 * i + 1], "\r\n");
  }
}

TEST(Table, HeaderLinesCopiedByteForByteUpToTheirTerminator) {
  struct Case {
    const char* name;
    std::string stored;
    std::string written;
  };
  const std::string box = "\xC9\xCD\xCD\xBB\xBA\xB3\xBA\xC8\xCD\xCD\xBC\xC4\xC5\xFF\t";
  // The strings with a NUL inside give their length, or they would end at it before reaching
  // set_header.
  const Case cases[] = {
      {"box characters", box, box},
      {"NUL ends the text", std::string("ab\0cd", 5), "ab"},
      {"NUL first", std::string("\0cd", 3), ""},
      {"81 characters", std::string(81, '\xCD'), std::string(81, '\xCD')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float a[m][n] = {};
    const std::vector<std::string> lines = lines_of(run_p(a, c.stored, c.stored));
    ASSERT_EQ(lines.size(), 10u);
    // The odd lines are those that follow the rows. The same text is stored for both header lines,
    // so all five must agree.
    for (int k : {1, 3, 5, 7, 9}) EXPECT_EQ(lines[k], c.written + "\r\n") << "line " << k;
  }
}

TEST(Table, WideFieldsMoveTheRestOfTheRow) {
  float a[m][n] = {
      {-3.4028235e38f, -1.23456f, -3.4028235e38f, -1.23456f, -3.4028235e38f, -1.23456f}};
  const std::vector<std::string> lines = lines_of(run_p(a, "", ""));
  // All six numbers are 11 characters long. None is cut and no space is added, so the row is 2 +
  // 66 + 5 = 73 bytes before its CR LF.
  const std::string row =
      "\xBA-3.4028e+38\xB3-1.2346e+00\xB3-3.4028e+38\xB3-1.2346e+00\xB3"
      "-3.4028e+38\xB3-1.2346e+00\xBA\r\n";
  EXPECT_EQ(lines[0], row);
  EXPECT_EQ(row.size(), 73u + 2u);
}

TEST(Table, FailedResultFileSkipsTheRestAndPRunsToItsEnd) {
  float a[m][n] = {};
  set_header(4, "sep");
  set_header(5, "end");
  // The open succeeds; the refusal comes only when p hands text to the device, so p meets the
  // failure in the middle of its work.
  fout.open("/dev/full");
  ASSERT_TRUE(fout.good());
  p(a);
  EXPECT_TRUE(fout.fail());
  EXPECT_TRUE(fout.is_open());
  fout.close();
  EXPECT_TRUE(fout.io_error());
}

// A realistic data file: a Russian heading framed in box characters, the
// values of x*x for x from 0 to 2.9, six to a line, in a DOS text file.
TEST(ResultFile, FourteenLinesFromARealisticDataFile) {
  const std::string title =
      "\x92\xA0\xA1\xAB\xA8\xE6\xA0 \xA7\xAD\xA0\xE7\xA5\xAD\xA8\xA9 "
      "\xE4\xE3\xAD\xAA\xE6\xA8\xA8 y = x*x";
  const std::string top = "\xC9" + std::string(65, '\xCD') + "\xBB";
  const std::string caption =
      "\xBA x \xAE\xE2 0 \xA4\xAE 2.9 \xE1 \xE8\xA0\xA3\xAE\xAC 0.1, "
      "\xAF\xAE \xE8\xA5\xE1\xE2\xEC \xA2 \xE1\xE2\xE0\xAE\xAA\xA5";
  const std::string rule = "\xBA" + std::string(65, '\xCD') + "\xBA";
  std::string separator = "\xBA";
  // Six runs of ten with five crossings and two frame bytes make 67 characters, as wide as the
  // frame lines (65 + 2) and as a row whose fields all fit.
  for (int j = 0; j < n; ++j) separator += std::string(10, '\xC4') + (j < n - 1 ? "\xC5" : "\xBA");
  const std::string bottom = "\xC8" + std::string(65, '\xCD') + "\xBC";
  const char* numbers =
      "0 0.01 0.04 0.09 0.16 0.25\r\n"
      "0.36 0.49 0.64 0.81 1 1.21\r\n"
      "1.44 1.69 1.96 2.25 2.56 2.89\r\n"
      "3.24 3.61 4 4.41 4.84 5.29\r\n"
      "5.76 6.25 6.76 7.29 7.84 8.41\r\n";
  // Six heading lines come before the numbers. The fifth and sixth are the separator and the
  // bottom, which p later repeats or places under the last row.
  const std::string data = title + "\r\n" + top + "\r\n" + caption + "\r\n" + rule + "\r\n" +
                           separator + "\r\n" + bottom + "\r\n" + numbers;

  TempDir dir;
  write_bytes(dir.file("function.dat"), data);
  fin.open(dir.file("function.dat").c_str());
  fout.open(dir.file("function.txt").c_str());
  float a[m][n];
  std::memset(a, 0, sizeof a);
  // enter has to run first: it takes the headings and the numbers from fin, and p then writes the
  // rows from a. p gives ten lines, the other four of the result being the first four headings.
  enter(a);
  p(a);
  fout.close();
  EXPECT_FALSE(fin.io_error());
  EXPECT_FALSE(fout.io_error());

  const char* texts[m][n] = {
      {"0e+00", "1e-02", "4e-02", "9e-02", "1.6e-01", "2.5e-01"},
      {"3.6e-01", "4.9e-01", "6.4e-01", "8.1e-01", "1e+00", "1.21e+00"},
      {"1.44e+00", "1.69e+00", "1.96e+00", "2.25e+00", "2.56e+00", "2.89e+00"},
      {"3.24e+00", "3.61e+00", "4e+00", "4.41e+00", "4.84e+00", "5.29e+00"},
      {"5.76e+00", "6.25e+00", "6.76e+00", "7.29e+00", "7.84e+00", "8.41e+00"},
  };
  std::string expected = title + "\r\n" + top + "\r\n" + caption + "\r\n" + rule + "\r\n";
  for (int i = 0; i < m; ++i) {
    expected += "\xBA";
    for (int j = 0; j < n; ++j) {
      std::string field = texts[i][j];
      // resize would cut a longer text, but the longest here is 8 characters, so it only pads.
      field.resize(10, ' ');
      expected += field + (j < n - 1 ? "\xB3" : "\xBA\r\n");
    }
    expected += (i < m - 1 ? separator : bottom) + "\r\n";
  }
  const std::string file = read_bytes(dir.file("function.txt")).value();
  EXPECT_EQ(file, expected);
  EXPECT_EQ(lines_of(file).size(), 14u);
}


// ---- The field --------------------------------------------------------

TEST(Field, NumberTextPaddedToTheWidthAndNeverCut) {
  const std::pair<float, const char*> cases[] = {
      {1.5f, "1.5e+00   |"},        // shorter: spaces after it
      {12345.678f, "1.2346e+04|"},  // as wide as the field
      {-1.23456f, "-1.2346e+00|"},  // wider: written whole
  };
  TempDir dir;
  for (const auto& [value, field] : cases) {
    SCOPED_TRACE(field);
    OutStream out;
    // Each open cuts the file the previous case left, so the comparison sees one field only.
    out.open(dir.file("out").c_str());
    write_field(out, value, 10);
    // The bar shows where the field ended and makes missing or extra spaces visible.
    out << '|';
    out.close();
    EXPECT_EQ(read_bytes(dir.file("out")), field);
  }
}

// ---- UTF-8 data files -------------------------------------------------

// The whole result file for a data file, through enter and p.
std::string result_for(const std::string& data) {
  TempDir dir;
  write_bytes(dir.file("function.dat"), data);
  fin.open(dir.file("function.dat").c_str());
  // fin must be open already, since its identity is what keeps the result from overwriting the
  // data.
  fout.open(dir.file("function.txt").c_str(), fin.file_id());
  EXPECT_TRUE(fin.good());
  EXPECT_TRUE(fout.good());
  float a[m][n] = {};
  enter(a);
  p(a);
  fout.close();
  EXPECT_FALSE(fout.io_error());
  return read_bytes(dir.file("function.txt")).value();
}

std::string repeated(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// A data file converted to UTF-8 gives the code page 866 result converted
// to UTF-8, byte for byte; with a byte-order mark, the mark first.
TEST(ResultFile, Utf8DataGivesTheCodePage866ResultInUtf8) {
  const std::string te = "\x92";          // "Т"
  const std::string double_bar = "\xCD";  // "═"
  // Lines two to six of the heading; each full case puts its own first line before them.
  const std::string lines = "h2\r\nh3\r\nh4\r\n\xC4\xC5\xC4\r\n\xC8\xCD\xBC\r\n";
  // Eight numbers for thirty cells, and 1e40 is beyond the range of a float. What the table shows
  // for these is not fixed here, only that both encodings give the same.
  const std::string numbers = "1 -2.25 0.1 12345.678 1e40 7\r\n8 9\r\n";
  // Lengths of 81, 90 and 100 lie at and beyond the cut. In UTF-8 a Cyrillic letter takes two
  // bytes and a frame character three, so 81 letters are 162 bytes, and a cut counted in bytes
  // would fall elsewhere than in code page 866.
  const std::pair<const char*, std::string> cases[] = {
      {"a heading and a frame", "\x92\xA0\xA1\xAB\xA8\xE6\xA0\r\n" + lines + numbers},
      {"a line of 90 Cyrillic letters", repeated(te, 90) + "\r\n" + lines + numbers},
      {"a line of exactly 81", repeated(te, 81) + "\r\n" + lines + numbers},
      {"a line of 100 frame characters", repeated(double_bar, 100) + "\r\n" + lines + numbers},
      {"letters, then ASCII across the cut",
       repeated(te, 70) + repeated("a", 20) + "\r\n" + lines + numbers},
      {"every byte 0x80-0xFF in the heading",
       [] {
         std::string out;
         for (int c = 0x80; c <= 0xFF; ++c) out += static_cast<char>(c);
         return out;
       }() +
           "\r\n" + lines + numbers},
      {"a NUL, CR inside a line, Ctrl-Z",
       std::string("\x92\0\xA0\r\n", 5) + "h\r2\r\n" + lines + "5 6\x1A 7"},
      {"a letter where a number is expected", "\x92\r\n" + lines + "1 2 \xA0 3\r\n"},
      {"short file", "\x92\xA0\r\nh2"},
  };
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    const std::optional<std::string> utf8_data = cp866_to_utf8(data);
    if (!utf8_data) GTEST_SKIP() << "the system has no code page 866 converter (iconv)";
    // The expected text comes from a run of the same code on the code page 866 data, so the test
    // compares the two encodings with each other and not with a fixed result.
    const std::optional<std::string> expected = cp866_to_utf8(result_for(data));
    ASSERT_TRUE(expected);
    EXPECT_EQ(result_for(*utf8_data), *expected);
    const std::string mark(kUtf8.byte_order_mark());
    EXPECT_EQ(result_for(mark + *utf8_data), mark + *expected);
  }
}

}  // namespace
}  // namespace gridlet
