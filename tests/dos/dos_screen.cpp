// SPDX-License-Identifier: MIT
// A DOS screen kept by SNAP, compared cell for cell with a golden picture:
// the check of the DOS build in DOSBox.
//
//   dos_screen SCREEN EXPECTED
//
// SCREEN is a file SNAP wrote (the text buffer's 2,000 character and
// attribute bytes, then the cursor's row and column); EXPECTED is a
// picture (tests/golden/). Prints the rows that differ and exits 1 when
// any does, or when a cell blinks, which no golden picture does.
#include <cstdio>
#include <string>

#include "tests/support/files.h"
#include "tests/support/golden.h"

namespace {

constexpr std::size_t kScreenBytes = 2 * console::kColumns * console::kRows;
constexpr int kBlinkBit = 0x80;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dos_screen SCREEN EXPECTED\n");
    return 2;
  }
  const auto screen = support::read_bytes(argv[1]);
  const auto expected = support::read_bytes(argv[2]);
  if (!screen || screen->size() != kScreenBytes + 2 || !expected) {
    std::fprintf(stderr, "dos_screen: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  golden::Picture picture;
  int blinking = 0;
  for (int i = 0; i < console::kColumns * console::kRows; ++i) {
    const auto ch = static_cast<unsigned char>((*screen)[2 * static_cast<std::size_t>(i)]);
    const auto attribute =
        static_cast<unsigned char>((*screen)[2 * static_cast<std::size_t>(i) + 1]);
    if ((attribute & kBlinkBit) != 0) ++blinking;
    picture.cells[static_cast<std::size_t>(i)] =
        golden::Shown{golden::cp866_to_unicode(ch), attribute & 15, (attribute >> 4) & 7};
  }
  picture.cursor_row = static_cast<unsigned char>((*screen)[kScreenBytes]) + 1;
  picture.cursor_col = static_cast<unsigned char>((*screen)[kScreenBytes + 1]) + 1;

  const std::vector<std::string> got = lines(golden::render(picture));
  const std::vector<std::string> want = lines(*expected);
  int differing = 0;
  for (std::size_t i = 0; i < got.size() || i < want.size(); ++i) {
    const std::string a = i < got.size() ? got[i] : "";
    const std::string b = i < want.size() ? want[i] : "";
    if (a == b) continue;
    ++differing;
    std::printf("line %zu\n  expected: %s\n  DOS:      %s\n", i + 1, b.c_str(), a.c_str());
  }
  if (blinking > 0) std::printf("%d cells blink\n", blinking);
  return differing == 0 && blinking == 0 ? 0 : 1;
}
