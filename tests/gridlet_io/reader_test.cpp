// SPDX-License-Identifier: MIT
// The data file reader: the line read, the number read on the stream, and
// enter over whole data files.
#include "gridlet/enter.h"

#include <unistd.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "gridlet/globals.h"

namespace gridlet {
namespace {

using support::read_bytes;
using support::TempDir;
using support::write_bytes;

// ---- Line read --------------------------------------------------------

struct LineRead {
  std::string line;  // what was stored, up to the terminator
  iostate state;     // the stream's flags after the read
};

// Writes `file` to a scratch directory and makes exactly `count` reads on one stream, so flags set
// by one read are still there for the next. Reads may go on past the end of the data: that is how
// the empty line with failbit is observed.
std::vector<LineRead> read_lines(const std::string& file, int count) {
  TempDir dir;
  write_bytes(dir.file("data"), file);
  InStream in;
  in.open(dir.file("data").c_str());
  std::vector<LineRead> reads;
  for (int i = 0; i < count; ++i) {
    char s[kLineBytes];
    // The '#' filling exposes a missing terminator: the string built from `s` would then run on
    // into the filler instead of ending with the line.
    std::memset(s, '#', sizeof s);
    // The two sizes differ on purpose: the capacity limits characters, the array must hold their
    // bytes. 81 four-byte characters take 324 bytes and a terminator.
    getline(in, s, kLineCapacity, '\n');
    reads.push_back({std::string(s), in.rdstate()});
  }
  return reads;
}

// Comparing two vectors of LineRead needs this operator. It stands in the type's own namespace so
// that the lookup from inside the standard library finds it.
bool operator==(const LineRead& a, const LineRead& b) {
  return a.line == b.line && a.state == b.state;
}

// GoogleTest finds this by its name and parameter type and uses it to show a LineRead in a failure
// message, instead of dumping the object's raw bytes.
void PrintTo(const LineRead& r, std::ostream* os) {
  *os << '"' << r.line << "\" state " << r.state;
}

// A line ends after 81 characters without any flag, and the rest stays for the next read. Reading
// stops before the character after the 81st is looked at, so a line of exactly 81 leaves its line
// feed behind, which the next read takes as an empty line. At the end of the file, eofbit alone
// means that something was stored; failbit joins it once a read finds nothing.
TEST(LineRead, StopsAtLineFeedEndOfFileOrCapacity) {
  const std::string s80(80, 'a');
  const std::string s81(81, 'b');
  // Two different letters make the place of the cut visible: the first read must hold only 'c',
  // the second only the 19 'd'.
  const std::string s100 = std::string(81, 'c') + std::string(19, 'd');
  struct Case {
    const char* name;
    std::string file;
    std::vector<LineRead> reads;
  };
  const Case cases[] = {
      {"lines with line feeds",
       "one\ntwo\n",
       {{"one", goodbit}, {"two", goodbit}, {"", eofbit | failbit}}},
      {"last line without line feed",
       "one\ntwo",
       {{"one", goodbit}, {"two", eofbit}, {"", eofbit | failbit}}},
      {"empty lines",
       "\n\nx\n",
       {{"", goodbit}, {"", goodbit}, {"x", goodbit}, {"", eofbit | failbit}}},
      {"empty file", "", {{"", eofbit | failbit}, {"", eofbit | failbit}}},
      {"80 characters read whole", s80 + "\nz\n", {{s80, goodbit}, {"z", goodbit}}},
      {"81 characters: the next line is empty",
       s81 + "\nz\n",
       {{s81, goodbit}, {"", goodbit}, {"z", goodbit}}},
      {"100 characters cut after the 81st",
       s100 + "\nz\n",
       {{std::string(81, 'c'), goodbit}, {std::string(19, 'd'), goodbit}, {"z", goodbit}}},
      {"81 characters at the end of the file: no look beyond",
       s81,
       {{s81, goodbit}, {"", eofbit | failbit}}},
      {"CR dropped, Ctrl-Z ends",
       "a\rb\r\nc\x1A"
       "d\n",
       {{"ab", goodbit}, {"c", eofbit}, {"", eofbit | failbit}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected list also sets how many reads are made, so a case says nothing about what lies
    // after its last entry.
    EXPECT_EQ(read_lines(c.file, static_cast<int>(c.reads.size())), c.reads);
  }
}

// In UTF-8 the 81 kept are characters: two bytes for a Cyrillic letter,
// three for a frame character, four beyond the basic plane.
TEST(LineRead, Utf8KeepsCharactersNotBytes) {
  const std::string te = "\xd0\xa2";             // "Т"
  const std::string frame = "\xe2\x95\x90";      // "═"
  const std::string smile = "\xf0\x9f\x98\x80";  // U+1F600
  auto times = [](const std::string& c, int k) {
    std::string out;
    for (int i = 0; i < k; ++i) out += c;
    return out;
  };
  struct Case {
    const char* name;
    std::string file;
    std::vector<LineRead> reads;
  };
  // The byte-order mark is neither stored nor counted. In the mixed case 40 two-byte letters and
  // 41 'a' make 81 characters in 121 bytes, and the next read starts at "bc". Where the text ends
  // without a line feed after a shorter line, that line carries eofbit.
  const Case cases[] = {
      {"80 letters read whole", times(te, 80) + "\nz", {{times(te, 80), goodbit}, {"z", eofbit}}},
      {"81 letters, then an empty line",
       times(te, 81) + "\nz",
       {{times(te, 81), goodbit}, {"", goodbit}, {"z", eofbit}}},
      {"90 letters cut after 81",
       times(te, 90) + "\n",
       {{times(te, 81), goodbit}, {times(te, 9), goodbit}}},
      {"frame characters",
       times(frame, 85) + "\n",
       {{times(frame, 81), goodbit}, {times(frame, 4), goodbit}}},
      {"four-byte characters", times(smile, 82), {{times(smile, 81), goodbit}, {smile, eofbit}}},
      {"mixed, the cut before an ASCII byte",
       "\xef\xbb\xbf" + times(te, 40) + times("a", 41) + "bc",
       {{times(te, 40) + times("a", 41), goodbit}, {"bc", eofbit}}},
      // Past the window that decided the encoding anything may come: a run
      // of stray continuation bytes counts one character a byte.
      {"stray continuation bytes",
       te + std::string(kEncodingWindow, 'a') + "\n" + std::string(100, '\x80') + "\n",
       {{te + std::string(80, 'a'), goodbit}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LineRead> got = read_lines(c.file, static_cast<int>(c.reads.size()));
    EXPECT_EQ(got, c.reads);
  }
  // The stray bytes themselves.
  TempDir dir;
  // The Cyrillic letter at the start makes the file UTF-8. The run of 'a' is as long as the whole
  // window, so the stray bytes lie past it and cannot turn the decision to code page 866.
  write_bytes(dir.file("data"),
              te + "\n" + std::string(kEncodingWindow, 'a') + std::string(100, '\x80'));
  InStream in;
  in.open(dir.file("data").c_str());
  // Without this the length checked at the end would prove nothing: in code page 866 every byte is
  // a character, so a full line has 81 bytes anyway.
  ASSERT_EQ(&in.encoding(), &kUtf8);
  char s[kLineBytes];
  getline(in, s, kLineCapacity, '\n');
  for (int i = 0; i < 809; ++i) getline(in, s, kLineCapacity, '\n');  // 810 lines of 81 'a'
  getline(in, s, kLineCapacity, '\n');
  // Each byte of this line, an 'a' or a stray 0x80, counts as one character, so the cut after 81
  // characters is also a cut after 81 bytes.
  EXPECT_EQ(std::strlen(s), std::size_t{81});
}

// A flag set beforehand, even eofbit alone, makes the read fail: failbit is added and the old
// content of the buffer is replaced by an empty string.
TEST(LineRead, AnyFlagStoresAnEmptyLineAndConsumesNothing) {
  TempDir dir;
  write_bytes(dir.file("data"), "kept\n");
  InStream in;
  in.open(dir.file("data").c_str());
  in.setstate(eofbit);
  char s[kLineCapacity] = "old";
  getline(in, s, kLineCapacity, '\n');
  EXPECT_STREQ(s, "");
  EXPECT_EQ(in.rdstate(), eofbit | failbit);
  // peek still returns the next byte although flags are set, which lets the test see that the
  // refused read took nothing from the file.
  EXPECT_EQ(in.peek(), 'k');
}

TEST(LineRead, NulAndHighBytesAreStored) {
  TempDir dir;
  // The explicit length keeps the bytes after the embedded NUL, where a string made from the bare
  // literal would stop.
  write_bytes(dir.file("data"), std::string("a\0b\xFF\xCD\n", 6));
  InStream in;
  in.open(dir.file("data").c_str());
  char s[kLineCapacity];
  getline(in, s, kLineCapacity, '\n');
  // Five bytes are stored and the terminator takes the sixth place, where the file had its line
  // feed. 0xFF is an ordinary byte here, not an end-of-file value.
  EXPECT_EQ(std::string(s, 6), std::string("a\0b\xFF\xCD\0", 6));
  EXPECT_TRUE(in.good());
}

// ---- Number read on the stream ----------------------------------------

TEST(NumberReadOnStream, MapsOutcomesToFlags) {
  struct Case {
    const char* file;
    float cell;  // the cell after the read, starting from -7
    iostate state;
    // An int, so that the end of the file, -1, stays distinct from the byte 0xFF, which peek
    // returns as 255.
    int next;  // the character left for the next read
  };
  // A failed read does not give back what it has accepted: "1e+" is used up to its end, and "-x"
  // loses its sign. Only the character that cannot belong to the number remains. The literal with
  // 0xFF is split because a hexadecimal escape would otherwise swallow the digit 1.
  const Case cases[] = {
      {" 12 x", 12.0f, goodbit, ' '},
      {"12", 12.0f, goodbit, -1},    // a number at the very end: no flag
      {"abc", -7.0f, failbit, 'a'},  // the stopping character stays
      {"-x", -7.0f, failbit, 'x'},   // the sign is gone
      {"1e+", -7.0f, failbit | eofbit, -1},
      {" \t\n", -7.0f, failbit | eofbit, -1},
      {"", -7.0f, failbit | eofbit, -1},
      {"\xFF"
       "1",
       -7.0f, failbit, 0xFF},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write_bytes(dir.file("data"), c.file);
    // A new stream for each case starts without flags; with one left over, the number read would
    // do nothing.
    InStream in;
    in.open(dir.file("data").c_str());
    float cell = -7.0f;
    in >> cell;
    EXPECT_EQ(cell, c.cell);
    EXPECT_EQ(in.rdstate(), c.state);
    EXPECT_EQ(in.peek(), c.next);
  }
}

// Here the flags stay exactly as they were: with eofbit set, the number read adds no failbit,
// whereas the line read does.
TEST(NumberReadOnStream, AnyFlagLeavesCellAndFileAlone) {
  TempDir dir;
  write_bytes(dir.file("data"), "5");
  for (iostate flag : {eofbit, failbit}) {
    InStream in;
    in.open(dir.file("data").c_str());
    in.setstate(flag);
    float cell = -7.0f;
    in >> cell;
    EXPECT_EQ(cell, -7.0f);
    EXPECT_EQ(in.rdstate(), flag);
    EXPECT_EQ(in.peek(), '5');
  }
}

// ---- enter over whole files -------------------------------------------

// What enter left behind for one data file.
struct Entered {
  std::string header[kHeaderLines];  // each up to its terminator
  float a[m][n];                     // zeroed before the read
  std::string heading;               // what reached the result file
  bool fin_open;
};

// Runs `enter` on the global streams and the global `header`, then copies the outcome out, because
// the next run overwrites them. `enter` closes the input itself, which `fin_open` records; the
// result file is closed here, before it is read back.
Entered run_enter(const std::string& data) {
  TempDir dir;
  write_bytes(dir.file("function.dat"), data);
  fin.open(dir.file("function.dat").c_str());
  fout.open(dir.file("function.txt").c_str());
  // The same two streams serve run after run, so these checks also show that opening a file clears
  // the flags the previous one left.
  EXPECT_TRUE(fin.good());
  EXPECT_TRUE(fout.good());
  Entered e{};
  // Overwrites the lines of the previous run; otherwise a header line that `enter` failed to store
  // could pass with its old text.
  std::memset(header, '#', sizeof header);
  enter(e.a);
  e.fin_open = fin.is_open();
  fout.close();
  e.heading = read_bytes(dir.file("function.txt")).value();
  for (int i = 0; i < kHeaderLines; ++i) e.header[i] = header[i];
  return e;
}

// The thirty cells row by row: the given leading ones, then zeros.
std::vector<float> cells(const Entered& e) {
  // The rows of `a` lie one after another in memory, so a single range from the first cell covers
  // all m * n of them.
  return std::vector<float>(&e.a[0][0], &e.a[0][0] + m * n);
}
// Pads the expected cells with zeros to full size: {12, 7, 8} becomes these three and 27 zeros, so
// a cell written by mistake after a failure is noticed.
std::vector<float> leading(std::vector<float> first) {
  first.resize(m * n, 0.0f);
  return first;
}

const std::string kSixLines = "h1\nh2\nh3\nh4\nh5\nh6\n";

// One failed read stops all later ones, since a set flag leaves cell and file alone. With "1,5 7
// 8" the first cell gets 1, the second read fails at the comma, and 7 and 8 are never reached. In
// "1-2" the minus ends the first number but can begin another, so reading continues.
TEST(Enter, EachReadOutcomeOnTheCellsAfterIt) {
  struct Case {
    std::string text;          // followed by a space and then "7 8"
    std::vector<float> cells;  // the leading cells; all later ones stay 0
  };
  const Case cases[] = {
      {"12", {12, 7, 8}},         // stored: reading goes on
      {"1e40", {FLT_MAX, 7, 8}},  // beyond the range: no failure either
      {"abc", {}},                // a failure leaves every later cell
      {"1e+", {}},                // failed at the end of the text
      {"1,5", {1}},               // the comma fails the next read
      {"1-2", {1, -2, 7, 8}},     // the stopping character begins the next
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Entered e = run_enter(kSixLines + c.text + " 7 8\n");
    EXPECT_EQ(cells(e), leading(c.cells));
    EXPECT_EQ(e.header[5], "h6");
  }
}

TEST(Enter, WholeFileSetsEveryCellRowByRow) {
  std::string data = kSixLines;
  std::vector<float> expected;
  // The values start at 1, so none of them equals the 0 that an unwritten cell holds.
  for (int k = 1; k <= m * n; ++k) {
    data += std::to_string(k) + (k % n == 0 ? "\n" : " ");
    expected.push_back(static_cast<float>(k));
  }
  const Entered e = run_enter(data);
  EXPECT_EQ(cells(e), expected);
  EXPECT_EQ(e.a[1][0], 7.0f);  // number 7 opens row 2
  EXPECT_EQ(e.a[4][5], 30.0f);
  // Six header lines are read, but only the first four go to the result file, each ended by CR and
  // LF whatever the input used.
  EXPECT_EQ(e.heading, "h1\r\nh2\r\nh3\r\nh4\r\n");
  EXPECT_FALSE(e.fin_open);
  for (int i = 0; i < kHeaderLines; ++i) EXPECT_EQ(e.header[i], "h" + std::to_string(i + 1));
}

TEST(Enter, SpreadOfNumbersOverLinesIsFree) {
  std::string one_line = kSixLines;
  std::string one_per_line = kSixLines;
  std::string with_blanks = kSixLines + "\n\n";
  std::vector<float> expected;
  for (int k = 1; k <= m * n; ++k) {
    one_line += std::to_string(k) + " ";
    one_per_line += std::to_string(k) + "\r\n";
    // Tabs, vertical tabs, form feeds and empty lines all count as blanks before a number, as do
    // the two empty lines after the header.
    with_blanks += "\t" + std::to_string(k) + "\v\f\n\n";
    expected.push_back(static_cast<float>(k));
  }
  for (const std::string& data : {one_line, one_per_line, with_blanks})
    EXPECT_EQ(cells(run_enter(data)), expected);
}

TEST(Enter, FileEdgeCases) {
  const std::string s80(80, 'a');
  const std::string s81(81, 'b');
  const std::string c81(81, 'c');
  const std::string d19(19, 'd');
  std::string thirty;
  std::vector<float> all;
  for (int k = 1; k <= m * n; ++k) {
    thirty += (k > 1 ? " " : "") + std::to_string(k);
    all.push_back(static_cast<float>(k));
  }
  struct Case {
    const char* name;
    std::string data;
    std::vector<std::string> header;
    std::vector<float> cells;  // leading; the rest stay 0
  };
  // An overlong header line uses up more than one of the six header reads, so the text lines after
  // it move down. With 81 characters the sixth read takes "h5", and the line after it is already
  // read as numbers: "6" gives a first cell of 6, while "h6" fails at once and the 9 is never
  // read. Text after the thirtieth number does no harm because no read follows it.
  const Case cases[] = {
      {"empty file", "", {"", "", "", "", "", ""}, {}},
      {"Ctrl-Z first", "\x1A" + kSixLines + "1 2", {"", "", "", "", "", ""}, {}},
      {"Ctrl-Z among the numbers",
       kSixLines + "1 2\x1A 3",
       {"h1", "h2", "h3", "h4", "h5", "h6"},
       {1, 2}},
      {"header line of 80",
       s80 + "\nh2\nh3\nh4\nh5\nh6\n9",
       {s80, "h2", "h3", "h4", "h5", "h6"},
       {9}},
      {"header line of 81: the next header line is empty",
       s81 + "\nh2\nh3\nh4\nh5\n6\n9",
       {s81, "", "h2", "h3", "h4", "h5"},
       {6, 9}},
      {"header line of 100",
       c81 + d19 + "\nh2\nh3\nh4\nh5\n6\n9",
       {c81, d19, "h2", "h3", "h4", "h5"},
       {6, 9}},
      {"header line cut, numbers meet a header line",
       s81 + "\nh2\nh3\nh4\nh5\nh6\n9",
       {s81, "", "h2", "h3", "h4", "h5"},
       {}},
      {"CR inside a line",
       "a\rb\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\n1\r\n",
       {"ab", "h2", "h3", "h4", "h5", "h6"},
       {1}},
      {"0xFF in a header line",
       "\xFF\xFF x\nh2\nh3\nh4\nh5\nh6\n1",
       {"\xFF\xFF x", "h2", "h3", "h4", "h5", "h6"},
       {1}},
      {"last number at the end of the file",
       kSixLines + thirty,
       {"h1", "h2", "h3", "h4", "h5", "h6"},
       all},
      {"text after the thirtieth number",
       kSixLines + thirty + " 31 junk , \xFF",
       {"h1", "h2", "h3", "h4", "h5", "h6"},
       all},
      {"fewer than six lines", "one\ntwo", {"one", "two", "", "", "", ""}, {}},
      {"ends with the sixth line",
       "h1\nh2\nh3\nh4\nh5\nh6",
       {"h1", "h2", "h3", "h4", "h5", "h6"},
       {}},
      {"ends with the sixth line feed", kSixLines, {"h1", "h2", "h3", "h4", "h5", "h6"}, {}},
      {"fewer than thirty numbers",
       kSixLines + "1 2 3\n",
       {"h1", "h2", "h3", "h4", "h5", "h6"},
       {1, 2, 3}},
      {"malformed after a few numbers",
       kSixLines + "1 2 x 4\n",
       {"h1", "h2", "h3", "h4", "h5", "h6"},
       {1, 2}},
      {"comma as decimal point",
       kSixLines + "1,5 2,5\n",
       {"h1", "h2", "h3", "h4", "h5", "h6"},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entered e = run_enter(c.data);
    for (int i = 0; i < kHeaderLines; ++i) EXPECT_EQ(e.header[i], c.header[i]) << "line " << i + 1;
    EXPECT_EQ(cells(e), leading(c.cells));
    std::string heading;
    // Missing header lines are still written as empty ones, so an empty file gives four bare line
    // ends.
    for (int i = 0; i < 4; ++i) heading += c.header[i] + "\r\n";
    EXPECT_EQ(e.heading, heading);
    EXPECT_FALSE(e.fin_open);
  }
}

// The mark is kept out of the stored header line, yet the result starts with it, and the output
// stream takes over the encoding of the input.
TEST(Enter, AByteOrderMarkGoesFirstIntoTheResult) {
  const Entered e = run_enter("\xef\xbb\xbf\xd0\xa2\nh2\nh3\nh4\nh5\nh6\n1");
  EXPECT_EQ(e.header[0], "\xd0\xa2");
  EXPECT_EQ(e.heading, "\xef\xbb\xbf\xd0\xa2\r\nh2\r\nh3\r\nh4\r\n");
  EXPECT_EQ(&fout.encoding(), &kUtf8);
  EXPECT_EQ(e.a[0][0], 1.0f);
}

TEST(Enter, NulInAHeaderLineIsStoredAndWrittenUpToIt) {
  const char data[] = "ab\0cd\nh2\nh3\nh4\nh5\nh6\n1";
  // The size of the array less one drops the literal's own terminator but keeps the NUL inside the
  // text.
  const Entered e = run_enter(std::string(data, sizeof data - 1));
  // The global array is checked directly, because the copy in `e.header` ends at the first NUL and
  // would not show "cd".
  EXPECT_EQ(std::string(header[0], 6), std::string("ab\0cd\0", 6));
  EXPECT_EQ(e.heading, "ab\r\nh2\r\nh3\r\nh4\r\n");
  EXPECT_EQ(e.a[0][0], 1.0f);
}

// Linux lets a process open this file, but reading at offset 0 fails because nothing is mapped at
// that address. So the error comes only after a good open, and `enter` must finish as with an
// empty file.
TEST(Enter, RefusedReadCountsAsTheEndOfTheFile) {
  if (::access("/proc/self/mem", F_OK) != 0)
    GTEST_SKIP() << "needs /proc/self/mem (a refused read)";
  TempDir dir;
  fin.open("/proc/self/mem");
  fout.open(dir.file("function.txt").c_str());
  ASSERT_TRUE(fin.good());
  float a[m][n] = {};
  enter(a);
  fout.close();
  // The error stays readable after `enter` has closed the stream, and it alone tells this case
  // from a file that is really empty.
  EXPECT_TRUE(fin.io_error());
  EXPECT_FALSE(fin.is_open());
  EXPECT_EQ(std::vector<float>(&a[0][0], &a[0][0] + m * n), std::vector<float>(m * n, 0.0f));
  for (int i = 0; i < kHeaderLines; ++i) EXPECT_STREQ(header[i], "");
  EXPECT_EQ(read_bytes(dir.file("function.txt")), "\r\n\r\n\r\n\r\n");
}

}  // namespace
}  // namespace gridlet
