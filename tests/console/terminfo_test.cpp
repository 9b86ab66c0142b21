#include "terminfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace console {
namespace {

constexpr int kLegacy = 0432;
constexpr int kExtended = 01036;
constexpr int kBce = 28;

void put_short(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

// The first bytes of a compiled entry: header, names, booleans (no numbers
// or strings follow; the parser does not need them).
std::string entry(int magic, int boolean_count, bool bce, const std::string& names = "x|test") {
  std::string bytes;
  const int names_size = static_cast<int>(names.size()) + 1;
  for (int field : {magic, names_size, boolean_count, 0, 0, 0}) put_short(bytes, field);
  bytes += names;
  bytes += '\0';
  for (int i = 0; i < boolean_count; ++i) bytes += static_cast<char>(i == kBce ? bce : i % 2);
  return bytes;
}

TEST(TerminfoEntry, FindsBce) {
  struct Case {
    const char* name;
    std::string bytes;
    bool bce;
  };
  std::string truncated = entry(kLegacy, 40, true);
  truncated.resize(12 + 7 + kBce);
  std::string negative_names = entry(kLegacy, 40, true);
  negative_names[2] = '\xFF';
  negative_names[3] = '\xFF';
  const Case cases[] = {
      {"legacy with bce", entry(kLegacy, 40, true), true},
      {"legacy without", entry(kLegacy, 40, false), false},
      {"32-bit numbers with bce", entry(kExtended, 29, true), true},
      {"longer names", entry(kLegacy, 37, true, "xterm-256color|xterm with 256 colors"), true},
      {"too few booleans", entry(kLegacy, 28, false), false},
      {"wrong magic", entry(0x1234, 40, true), false},
      {"cut short", truncated, false},
      {"negative names size", negative_names, false},
      {"no header", std::string("\x1a\x01", 2), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(entry_has_bce(c.bytes), c.bce) << c.name;
}

TEST(TerminfoDirs, SearchTheUsersThenTheSystemsDirectories) {
  EXPECT_EQ(terminfo_dirs("/ti", "/home/u", "/a::/b"),
            (std::vector<std::string>{"/ti", "/home/u/.terminfo", "/a", "/b", "/etc/terminfo",
                                      "/lib/terminfo", "/usr/share/terminfo"}));
  EXPECT_EQ(terminfo_dirs(nullptr, nullptr, nullptr),
            (std::vector<std::string>{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}));
  EXPECT_EQ(terminfo_dirs("", "", ""),
            (std::vector<std::string>{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}));
}

class TerminfoFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("terminfo-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string dir(const std::string& name) { return (root_ / name).string(); }
  void place(const std::string& path, const std::string& bytes) {
    const std::filesystem::path full = root_ / path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
  }

  std::filesystem::path root_;
};

TEST_F(TerminfoFiles, ReadsTheFirstEntryFound) {
  place("one/f/fancy", entry(kLegacy, 40, false));
  place("two/f/fancy", entry(kLegacy, 40, true));
  place("two/68/hexed", entry(kExtended, 40, true));
  place("two/p/plain", entry(kLegacy, 40, false));
  const std::vector<std::string> dirs = {dir("none"), dir("one"), dir("two")};
  EXPECT_FALSE(terminal_has_bce("fancy", dirs));
  EXPECT_TRUE(terminal_has_bce("fancy", {dir("two")}));
  EXPECT_TRUE(terminal_has_bce("hexed", dirs));
  EXPECT_FALSE(terminal_has_bce("plain", dirs));
}

TEST_F(TerminfoFiles, AnUnknownTerminalHasNoBce) {
  place("two/f/fancy", entry(kLegacy, 40, true));
  place("two/fancy", entry(kLegacy, 40, true));
  const std::vector<std::string> dirs = {dir("two")};
  EXPECT_FALSE(terminal_has_bce("unheard-of", dirs));
  EXPECT_FALSE(terminal_has_bce("", dirs));
  EXPECT_FALSE(terminal_has_bce("../two/fancy", dirs));
  EXPECT_FALSE(terminal_has_bce("f/../fancy", dirs));
}

}  // namespace
}  // namespace console
