// SPDX-License-Identifier: MIT
#include "console/terminfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "console/parameters.h"

namespace console {
namespace {

// Tests the reading of compiled terminfo entries, the expansion of their parameter strings and the
// search for an entry in directories. EntryBuilder makes entries byte by byte, so damaged and
// unusual ones can be fed to parse_entry or placed in a temporary directory for find_terminal. Two
// further suites compare the results with what the system's own tools, tic and infocmp, write or
// print. They skip themselves where a tool or an entry is missing.
constexpr int kLegacy = 0432;
// The magic number decides how wide the numbers are: 16 bits after 0432, 32 bits after 01036. The
// other parts have the same layout in both.
constexpr int kExtended = 01036;
constexpr int kAbsent = -1;
// As a number or a string offset, -1 means the entry does not list the capability and -2 that it
// was cancelled in the source.
constexpr int kCancelled = -2;

// Capability positions, as the table of capabilities has them (checked
// against infocmp on the installed entries below).
constexpr int kBce = kBoolRows[static_cast<int>(BoolCap::kBce)].index;
constexpr int kColors = kNumberRows[static_cast<int>(NumberCap::kColors)].index;
constexpr int kCup = row_of(StringCap::kCup).index;
constexpr int kBlink = row_of(StringCap::kBlink).index;
constexpr int kBold = row_of(StringCap::kBold).index;

// Entries are stored low byte first on any machine: 0432, which is 0x011A, becomes 1A 01. A
// negative value comes out in two's complement, so -1 is FF FF.
void put_short(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

// A compiled entry, laid out as the terminfo compiler writes one.
struct EntryBuilder {
  int magic = kLegacy;
  std::string names = "x|test";
  // The maps are keyed by a capability's position in its section. build() fills the gaps, with
  // false for booleans and absent for numbers and strings.
  std::map<int, bool> booleans;
  std::map<int, int> numbers;
  std::map<int, std::string> strings;
  // Raw offsets written as they stand, also ones that point nowhere. A position that is in
  // `strings` too uses the string.
  std::map<int, int> string_offsets;  // kAbsent or kCancelled

  std::string build() const {
    // A map is sorted, so its last key is the highest position. The section ends right there, and
    // capabilities beyond it are simply not in the entry.
    const int boolean_count = booleans.empty() ? 0 : booleans.rbegin()->first + 1;
    const int number_count = numbers.empty() ? 0 : numbers.rbegin()->first + 1;
    int string_count = strings.empty() ? 0 : strings.rbegin()->first + 1;
    if (!string_offsets.empty())
      string_count = std::max(string_count, string_offsets.rbegin()->first + 1);
    std::string table;
    std::string offsets;
    for (int i = 0; i < string_count; ++i) {
      if (auto s = strings.find(i); s != strings.end()) {
        // The offset is taken before the text is added, so it points at the text's first byte.
        // After "\t" and its NUL, the next string starts at offset 2.
        put_short(offsets, static_cast<int>(table.size()));
        table += s->second;
        table += '\0';
      } else {
        auto o = string_offsets.find(i);
        put_short(offsets, o == string_offsets.end() ? kAbsent : o->second);
      }
    }
    std::string bytes;
    // The size of the names counts their closing NUL.
    const int names_size = static_cast<int>(names.size()) + 1;
    // The header is six 16-bit fields, 12 bytes in all, and their order is fixed by the format.
    for (int field : {magic, names_size, boolean_count, number_count, string_count,
                      static_cast<int>(table.size())}) {
      put_short(bytes, field);
    }
    bytes += names;
    bytes += '\0';
    for (int i = 0; i < boolean_count; ++i) {
      auto b = booleans.find(i);
      bytes += static_cast<char>(b != booleans.end() && b->second);
    }
    // The numbers must start at an even offset. The header is even, so it depends on names and
    // booleans together whether a pad byte is needed.
    if (bytes.size() % 2) bytes += '\0';
    for (int i = 0; i < number_count; ++i) {
      auto n = numbers.find(i);
      const int value = n == numbers.end() ? kAbsent : n->second;
      put_short(bytes, value);
      // The upper half of a 32-bit number. Negative values need FF FF here, so that -2 is read as
      // -2 and not as 65534.
      if (magic == kExtended) put_short(bytes, value < 0 ? -1 : value >> 16);
    }
    return bytes + offsets + table;
  }
};

// Every capability of the table listed, each string its first known form
// and the booleans true; other capabilities around them.
EntryBuilder full_entry(int magic) {
  EntryBuilder e;
  e.magic = magic;
  // The false neighbour right after bce would expose a reader that is one position off. The loop
  // comes afterwards, so a listed capability at that place still ends up true.
  e.booleans = {{0, true}, {kBce + 1, false}};
  for (const auto& row : kBoolRows) e.booleans[row.index] = true;
  e.numbers = {{0, 80}, {kColors, magic == kExtended ? 0x100 : 8}};
  e.strings = {{0, "\t"}};
  for (const StringRow& row : kStringRows) e.strings[row.index] = std::string(row.forms[0].text);
  return e;
}

TEST(TerminfoEntry, ReadsTheCapabilitiesInBothNumberFormats) {
  for (const int magic : {kLegacy, kExtended}) {
    const std::optional<Capabilities> caps = parse_entry(full_entry(magic).build());
    // Ends the test when nothing was parsed, since the lines below dereference the result.
    ASSERT_TRUE(caps) << magic;
    for (const auto& row : kBoolRows) EXPECT_TRUE((*caps)[row.cap]) << row.name;
    EXPECT_EQ((*caps)[NumberCap::kColors], magic == kExtended ? 0x100 : 8);
    for (const StringRow& row : kStringRows) {
      EXPECT_EQ((*caps)[row.cap], row.forms[0].text) << row.name;
    }
  }
}

TEST(TerminfoEntry, AbsentCancelledAndShortSectionsMeanNotListed) {
  EntryBuilder sparse;
  sparse.names = "odd";  // an even names size: no pad byte before the numbers
  sparse.booleans = {{kBce, false}};
  // A cancelled number has to read the same as one that is not there; -2 must not come through as
  // a count of colours.
  sparse.numbers = {{kColors, kCancelled}};
  sparse.strings = {{kCup, "\x1b[H"}};
  sparse.string_offsets = {{kBold, kCancelled}, {kBlink, kAbsent}};
  const std::optional<Capabilities> caps = parse_entry(sparse.build());
  ASSERT_TRUE(caps);
  Capabilities expected;
  expected[StringCap::kCup] = "\x1b[H";
  // Comparing the whole structure also shows that no capability other than cup was set.
  EXPECT_EQ(*caps, expected);

  EntryBuilder few;  // sections that end before the capabilities we read
  few.booleans = {{3, true}};
  few.numbers = {{2, 24}};
  few.strings = {{1, "\a"}};
  // Positions past the end of a section count as not listed. Reading on would take bytes of the
  // next section for capabilities.
  EXPECT_EQ(parse_entry(few.build()), Capabilities{});
}

TEST(TerminfoEntry, RejectsWhatIsNotAnEntry) {
  const std::string good = full_entry(kLegacy).build();
  std::string wrong_magic = good;
  // The first byte of a valid magic is 1A or 1E, so 34 matches neither format.
  wrong_magic[0] = 0x34;
  std::string negative_names = good;
  // Bytes 2 and 3 hold the size of the names. FF FF is -1 there, which must not be used as a
  // length.
  negative_names[2] = '\xFF';
  negative_names[3] = '\xFF';
  EntryBuilder escaping;  // a string offset beyond the table
  escaping.string_offsets = {{kCup, 0x7000}};
  const std::optional<Capabilities> beyond = parse_entry(escaping.build());
  ASSERT_TRUE(beyond);
  // A bad offset loses that one string, while the entry itself is still accepted.
  EXPECT_EQ((*beyond)[StringCap::kCup], "");

  struct Case {
    const char* name;
    std::string bytes;
  };
  // The first two cases have a valid header that promises more bytes than follow. "no header"
  // stops right after a correct magic, so the length has to be checked before the other fields are
  // read.
  const Case cases[] = {
      {"cut short", good.substr(0, good.size() - 3)},
      {"header only", good.substr(0, 12)},
      {"wrong magic", wrong_magic},
      {"negative names size", negative_names},
      {"no header", std::string("\x1a\x01", 2)},
      {"empty", ""},
  };
  for (const Case& c : cases) EXPECT_FALSE(parse_entry(c.bytes)) << c.name;
}

TEST(TerminfoExpand, PutsTheParametersInAsTheLanguageSays) {
  struct Case {
    const char* capability;
    std::initializer_list<int> params;
    std::optional<std::string> expected;
  };
  // %i adds one to the first two parameters, so 3 and 4 become 4;5. Adding a space (32) turns 3
  // and 4 into '#' and '$', and 79 into 'o'. The colour string picks a branch by size: 3 gives 33,
  // 12 gives 9 and 12 - 8, so 94, and 200 takes the 38;5 form. %Pa stores 7 and two %ga fetch it,
  // giving 49. nullopt means the string is malformed or uses something unsupported.
  const Case cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", {3, 4}, "\x1b[4;5H"},
      {"\x1bY%p1%' '%+%c%p2%' '%+%c", {3, 4}, "\x1bY#$"},
      {"\x1b=%p1%{32}%+%c%p2%{32}%+%c", {0, 79}, "\x1b= o"},
      {"%p1%c\x1b[%p2%{1}%-%db", {'x', 5}, "x\x1b[4b"},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {3}, "\x1b[33m"},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", {12}, "\x1b[94m"},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
       {200},
       "\x1b[38;5;200m"},
      {"%?%p1%t%?%p2%tAB%eA%;%eN%;.", {1, 0}, "A."},  // nested
      {"%?%p1%t%?%p2%tAB%eA%;%eN%;.", {0, 1}, "N."},
      {"%p1%PaX%ga%ga%*%d", {7}, "X49"},  // variables, arithmetic
      {"%p1%{3}%m%d %p1%{3}%/%d %p1%!%d %p1%{6}%&%d %p1%{1}%|%d %p1%{3}%^%d", {10}, "1 3 0 2 11 9"},
      {"%p1%p2%>%d%p1%p2%=%d%p1%p2%A%d%p1%{0}%O%d", {5, 2}, "1011"},
      {"%p1%03d|%p1%:-4d|%p1%x|%p1%X|%p1%o", {26}, "026|26  |1a|1A|32"},
      {"\x1b[H\x1b[J$<50>", {}, "\x1b[H\x1b[J"},  // padding left out
      {"\x1b[5m$<2*/>", {}, "\x1b[5m"},
      {"100%% $x$<no>", {}, "100% $x$<no>"},
      {"%d", {}, "0"},            // an empty stack gives 0
      {"%p1%c", {0}, "\x80"},     // a NUL would end the string
      {"%s", {1}, std::nullopt},  // string parameters: not here
      {"%p0%d", {1}, std::nullopt},
      {"%{12", {}, std::nullopt},
      {"%'x", {}, std::nullopt},
      {"%?%p1%tA", {0}, std::nullopt},  // a branch without its end
      {"%z", {}, std::nullopt},
      {"abc%", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expand(c.capability, c.params), c.expected) << c.capability;
  }
}

// A crafted entry must not be able to end the program: arithmetic the
// processor would trap on fails the string, which then counts as missing.
TEST(TerminfoExpand, ArithmeticThatWouldTrapOrOverflowFailsOrWraps) {
  struct Case {
    const char* capability;
    std::optional<std::string> expected;
  };
  // ~ of the largest int is INT_MIN, and ~0 is -1, which builds the one division that overflows.
  // With ~1, which is -2, the same division is fine and gives 1073741824. Sums, differences and
  // products wrap to 32 bits: 65536 * 65536 is 2^32, so 0.
  const Case cases[] = {
      {"%{2147483647}%~%{0}%~%/%d", std::nullopt},  // INT_MIN / -1
      {"%{2147483647}%~%{0}%~%m%d", std::nullopt},  // INT_MIN % -1
      {"%{2147483647}%~%{1}%~%/%d", "1073741824"},  // by -2 (~1): no trap
      {"%{2147483647}%~%{0}%/%d", "0"},             // by zero: 0, as before
      {"%{2147483647}%{1}%+%d", "-2147483648"},     // wraps
      {"%{2147483647}%~%{1}%-%d", "2147483647"},
      {"%{65536}%{65536}%*%d", "0"},
      {"%{2147483647}%d", "2147483647"},
      {"%{2147483648}%d", std::nullopt},  // no int holds it
      {"%{99999999999999999999}%d", std::nullopt},
      {"%{-1}%d", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expand(c.capability, {}), c.expected) << c.capability;
  }
}

TEST(TerminfoDirs, SearchTheUsersThenTheSystemsDirectories) {
  // The order is the search order, so a user's entry hides the system's. The empty part between
  // the two colons of "/a::/b" is dropped.
  EXPECT_EQ(terminfo_dirs("/ti", "/home/u", "/a::/b"),
            (std::vector<std::string>{"/ti", "/home/u/.terminfo", "/a", "/b", "/etc/terminfo",
                                      "/lib/terminfo", "/usr/share/terminfo"}));
  EXPECT_EQ(terminfo_dirs(nullptr, nullptr, nullptr),
            (std::vector<std::string>{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}));
  // Empty variables count as unset; an empty home must not turn into "/.terminfo".
  EXPECT_EQ(terminfo_dirs("", "", ""),
            (std::vector<std::string>{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}));
}

class TerminfoFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // files.
    root_ =
        std::filesystem::temp_directory_path() / ("terminfo-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string dir(const std::string& name) { return (root_ / name).string(); }
  // The bce flag works as a label: two entries of the same name differ only in it, so a test can
  // tell which file was read.
  void place(const std::string& path, bool bce) {
    EntryBuilder e;
    e.booleans = {{kBce, bce}};
    const std::filesystem::path full = root_ / path;
    // The directory level named after the first letter has to exist before the file can be
    // created.
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << e.build();
  }
  // False both for an entry without bce and for no entry at all, so a test that cares must check
  // that an entry was found.
  static bool bce(const std::optional<Capabilities>& caps) {
    return caps && (*caps)[BoolCap::kBce];
  }

  std::filesystem::path root_;
};

TEST_F(TerminfoFiles, ReadsTheFirstEntryFound) {
  place("one/f/fancy", false);
  place("two/f/fancy", true);
  // 68 is the hexadecimal code of 'h'. Some systems name the directories this way instead of by
  // the letter, and both forms have to be found.
  place("two/68/hexed", true);
  // "none" is never created; a missing directory is passed over without ending the search.
  const std::vector<std::string> dirs = {dir("none"), dir("one"), dir("two")};
  EXPECT_FALSE(bce(find_terminal("fancy", dirs)));
  // Together with the line before, this shows that the entry came from "one": it was found, and it
  // has no bce.
  EXPECT_TRUE(find_terminal("fancy", dirs));
  EXPECT_TRUE(bce(find_terminal("fancy", {dir("two")})));
  EXPECT_TRUE(bce(find_terminal("hexed", dirs)));
}

TEST_F(TerminfoFiles, AnUnknownTerminalHasNoEntry) {
  place("two/f/fancy", true);
  // A valid entry outside the letter directories. From the directory for '.', the name
  // "../two/fancy" would lead to it, so the test passes only if such a name is refused.
  place("two/fancy", true);
  // A directory stands where the entry for "dir" would be, and it must not count as one.
  std::filesystem::create_directories(root_ / "two/d/dir");
  const std::vector<std::string> dirs = {dir("two")};
  EXPECT_FALSE(find_terminal("unheard-of", dirs));
  EXPECT_FALSE(find_terminal("", dirs));
  EXPECT_FALSE(find_terminal("../two/fancy", dirs));
  EXPECT_FALSE(find_terminal("f/../fancy", dirs));
  EXPECT_FALSE(find_terminal("dir", dirs));
}

// An entry that cannot be read, or is no entry, is passed over: the next
// directory's is used, as if it were not there.
TEST_F(TerminfoFiles, PassesOverWhatIsNoReadableEntry) {
  place("good/f/fancy", true);
  const std::filesystem::path bad = root_ / "bad/f";
  std::filesystem::create_directories(bad);
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*make)(const std::filesystem::path& at);
  };
  // Two cases would hang a careless reader: opening a FIFO waits for a writer, and /dev/zero never
  // comes to an end. A link to itself exists as a name, but opening it fails.
  const Case cases[] = {
      {"empty", [](const std::filesystem::path& at) { std::ofstream(at, std::ios::binary); }},
      {"a directory",
       [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
      {"junk",
       [](const std::filesystem::path& at) {
         std::ofstream(at, std::ios::binary) << "not an entry at all";
       }},
      {"a wrong magic",
       [](const std::filesystem::path& at) {
         std::string entry = EntryBuilder{}.build();
         // Only the first byte is changed, so the magic alone makes this entry invalid.
         entry[0] = '\x1b';
         std::ofstream(at, std::ios::binary) << entry;
       }},
      {"over the size limit",
       [](const std::filesystem::path& at) {
         // The file begins with a well-formed entry and is rejected for its length, more than
         // 65536 bytes.
         std::ofstream(at, std::ios::binary)
             << EntryBuilder{}.build() << std::string(1 << 16, '\0');
       }},
      {"a FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a device",
       [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/zero", at); }},
      {"a link to itself",
       [](const std::filesystem::path& at) { std::filesystem::create_symlink(at, at); }},
  };
  // "bad" is searched first, so each case has to be got past before "good" is reached.
  const std::vector<std::string> dirs = {dir("bad"), dir("good")};
  for (const Case& c : cases) {
    // Clears away what the case before left. For a symbolic link this removes the link and not
    // what it points to.
    std::filesystem::remove_all(bad / "fancy");
    c.make(bad / "fancy");
    // Only the entry in "good" has bce, so true means that the search really went on.
    EXPECT_TRUE(bce(find_terminal("fancy", dirs))) << c.name;
  }
}

// An entry compiled by tic from terminfo source, in the format tic picks:
// the older one (16-bit numbers, magic 0432, as macOS's own entries are)
// while every number fits in 16 bits, the 32-bit one otherwise.
class CompiledEntry : public TerminfoFiles {
 protected:
  // The entry's magic, or -1 when tic is missing or fails.
  int compile(const std::string& name, const std::string& source) {
    const std::filesystem::path file = root_ / (name + ".src");
    std::ofstream(file) << name << "|an entry tic compiled,\n" << source;
    // -x makes tic keep names it does not know as standard, such as Tc and RGB. The quotes keep a
    // path with spaces in one piece.
    const std::string command =
        "tic -x -o '" + dir("db") + "' '" + file.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return -1;
    std::ifstream entry(root_ / "db" / name.substr(0, 1) / name, std::ios::binary);
    const int low = entry.get();
    const int high = entry.get();
    // The magic is put together low byte first: 1A 01 gives 0x011A, which is 0432. If the file
    // could not be opened or is shorter than two bytes, the stream has failed and the result is
    // -1.
    return entry ? low | high << 8 : -1;
  }
};

TEST_F(CompiledEntry, ReadsBothFormatsAsTicWritesThem) {
  const std::string common =
      "\tam, bce, xenl, cols#80, lines#25,\n"
      "\tblink=\\E[5m, bold=\\E[1m, cuf=\\E[%p1%dC, cuf1=\\E[C,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH, ech=\\E[%p1%dX, rep=%p1%c\\E[%p2%{1}%-%db,\n"
      "\tsetab=\\E[4%p1%dm, setaf=\\E[3%p1%dm,\n";
  struct Case {
    const char* name;
    const char* numbers;  // and the extended capabilities
    int magic;
    int colors;
    bool rgb;
  };
  // What decides the format is whether each number fits in 16 signed bits. pairs#32767 is the
  // largest that does, so that entry stays in the older format; 0x10000 does not, and tic then
  // writes the wider one.
  const Case cases[] = {
      // As macOS's own xterm-256color: the pairs at the 16-bit limit.
      {"older-plain", "\tcolors#256, pairs#32767,\n", kLegacy, 256, false},
      // Extended capabilities after the standard ones, their numbers 16-bit.
      {"older-tc", "\tcolors#8, pairs#64, Tc,\n", kLegacy, 8, true},
      {"older-rgb", "\tcolors#8, pairs#64, U8#1, RGB#8,\n", kLegacy, 8, true},
      {"wider-rgb", "\tcolors#0x1000000, pairs#0x10000, U8#1, RGB#8,\n", kExtended, 0x1000000,
       true},
  };
  for (const Case& c : cases) {
    const int magic = compile(c.name, common + c.numbers);
    // The skip leaves the whole test, so later cases do not run either.
    if (magic < 0) GTEST_SKIP() << "tic is missing or cannot compile an entry here";
    EXPECT_EQ(magic, c.magic) << c.name;
    const std::optional<Capabilities> caps = find_terminal(c.name, {dir("db")});
    ASSERT_TRUE(caps) << c.name;
    Capabilities expected;
    // Only capabilities that the reader keeps are set. cols, lines and pairs are in the source
    // too, but have no place in the comparison.
    expected[BoolCap::kBce] = expected[BoolCap::kAm] = expected[BoolCap::kXenl] = true;
    expected[NumberCap::kColors] = c.colors;
    expected[StringCap::kCup] = "\x1b[%i%p1%d;%p2%dH";
    expected[StringCap::kRep] = "%p1%c\x1b[%p2%{1}%-%db";
    expected[StringCap::kEch] = "\x1b[%p1%dX";
    expected[StringCap::kSetaf] = "\x1b[3%p1%dm";
    expected[StringCap::kSetab] = "\x1b[4%p1%dm";
    expected[StringCap::kBold] = "\x1b[1m";
    expected[StringCap::kBlink] = "\x1b[5m";
    expected[StringCap::kCuf] = "\x1b[%p1%dC";
    expected[StringCap::kCuf1] = "\x1b[C";
    // Tc and RGB both set this flag, and RGB does so here as a number.
    expected.rgb = c.rgb;
    EXPECT_EQ(*caps, expected) << c.name;
  }
}

// ---- The installed entries, against infocmp ------------------------------

// One capability's value as `infocmp -1` prints it, unescaped.
std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '^' && i + 1 < text.size()) {
      const char next = text[++i];
      // A caret keeps the low five bits of the next character, so ^[ is 0x1B. ^? is the exception
      // and means delete, 0x7F.
      out += next == '?' ? '\x7f' : static_cast<char>(next & 0x1F);
    } else if (c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      static const std::map<char, char> kSimple = {
          {'E', '\x1b'}, {'e', '\x1b'}, {'n', '\n'}, {'l', '\n'}, {'r', '\r'},
          {'t', '\t'},   {'b', '\b'},   {'f', '\f'}, {'s', ' '},  {'^', '^'},
          {'\\', '\\'},  {',', ','},    {':', ':'},  {'a', '\a'}};
      if (auto s = kSimple.find(next); s != kSimple.end()) {
        out += s->second;
      } else if (next >= '0' && next <= '7') {
        // Up to three octal digits make one character: \033 is 3 * 8 + 3, so 27, which is escape.
        int value = next - '0';
        for (int k = 0; k < 2 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
             ++k) {
          value = value * 8 + (text[++i] - '0');
        }
        // A zero is written as \x80, since a NUL would end the string in the compiled entry.
        out += value == 0 ? '\x80' : static_cast<char>(value);
      } else {
        // Any other character after a backslash stands for itself.
        out += next;
      }
    } else {
      out += c;
    }
  }
  return out;
}

// The entry as infocmp reads it; empty when infocmp is missing or does not
// know the terminal.
std::optional<Capabilities> infocmp(const std::string& term) {
  // -x for the extended capabilities; infocmp leaves them out when its
  // standard error is /dev/null.
  const std::string command = "infocmp -1 -x " + term + " 2>&1";
  // The pointer's deleter is pclose, so the pipe is closed and the child waited for on each way
  // out.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  Capabilities caps;
  bool any = false;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    std::string line(buffer);
    // Capability lines begin with a tab. The heading, the names line and error messages do not, so
    // a failed run leaves `any` false.
    if (line.empty() || line[0] != '\t') continue;
    any = true;
    // Drops the leading tab and the closing comma, so "\tcols#80," becomes "cols#80". The last
    // comma is looked for because a string may contain escaped ones.
    line = line.substr(1, line.find_last_of(',') - 1);
    const std::size_t eq = line.find('=');
    const std::size_t hash = line.find('#');
    for (const auto& row : kBoolRows) {
      // The whole line has to match; a cancelled capability, printed with an @ after its name,
      // therefore does not count as true.
      if (line == row.name) caps[row.cap] = true;
    }
    // RGB may be a flag, a number or a string, so its start is enough.
    if (line == "RGB" || line.rfind("RGB", 0) == 0 || line == "Tc") caps.rgb = true;
    for (const auto& row : kNumberRows) {
      if (hash != std::string::npos && line.substr(0, hash) == row.name) {
        // Base 0 lets stol read decimal as well as 0x numbers, and large values may be printed as
        // the latter.
        caps[row.cap] = static_cast<int>(std::stol(line.substr(hash + 1), nullptr, 0));
      }
    }
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    for (const StringRow& row : kStringRows) {
      if (name == row.name) caps[row.cap] = unescape(line.substr(eq + 1));
    }
  }
  if (!any) return std::nullopt;
  return caps;
}

class InstalledEntry : public ::testing::TestWithParam<const char*> {};

TEST_P(InstalledEntry, ReadsWhatInfocmpReads) {
  const std::string term = GetParam();
  // infocmp runs as a child with the same environment, so both sides look for the entry with the
  // same settings.
  const std::vector<std::string> dirs =
      terminfo_dirs(std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS"));
  const std::optional<Capabilities> ours = find_terminal(term, dirs);
  if (!ours) GTEST_SKIP() << "no terminfo entry for " << term << " on this machine";
  const std::optional<Capabilities> reference = infocmp(term);
  if (!reference) GTEST_SKIP() << "infocmp is missing or does not know " << term;
  // Compared one capability at a time, so that a failure names the one that differs.
  for (const auto& row : kBoolRows) EXPECT_EQ((*ours)[row.cap], (*reference)[row.cap]) << row.name;
  for (const auto& row : kNumberRows) {
    EXPECT_EQ((*ours)[row.cap], (*reference)[row.cap]) << row.name;
  }
  for (const StringRow& row : kStringRows) {
    EXPECT_EQ((*ours)[row.cap], (*reference)[row.cap]) << row.name;
  }
  EXPECT_EQ(ours->rgb, reference->rgb);
}

INSTANTIATE_TEST_SUITE_P(Terminals, InstalledEntry,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux",
                                           "vt100", "dumb", "ansi", "vt52", "adm3a",
                                           "xterm-direct"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             // Test names may hold only letters, digits and underscores, so
                             // "xterm-256color" becomes "xterm_256color".
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace console
