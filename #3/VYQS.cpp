// SPDX-License-Identifier: MIT
#include "#3/VYQS.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "console/console.h"

namespace {

constexpr int kTableRows = 21;
constexpr int kRowBytes = 50;
constexpr int kTextLength = 21;
constexpr std::int16_t kDrawnRows = 16;
constexpr std::int16_t kFirstBand = 14;
constexpr std::int16_t kBandWrap = 8;  // reaching it starts the cycle again
constexpr int kPanel = 7;              // light grey behind the text
constexpr unsigned kShowSeconds = 3;

// Code page 866; rows 16 to 20 are never shown.
constexpr const char* kRows[kTableRows] = {
    "Vyq's Privacy Servers",
    "          \xa8          ",                             // и
    "     \x82\xad\xe3\xe2\xe0\xa5\xad\xad\xef\xef      ",  // Внутренняя
    "     \x84\xae\xac\xa0\xe8\xad\xa0\xef\xef       ",     // Домашнаяя
    "     \x91\xa5\xe2\xec            ",                    // Сеть
    "     Vyq-Comp        ",
    "____________________ ",
    " \x82 \xe0\xa0\xa7\xe0\xa0\xa1\xae\xe2\xaa\xa5        ",  // В разработке
    "   \x92\xa0\xe0\xa3\xa5\xab\xae\xa2\xa0         ",        // Таргелова
    "    \x90\xa5\xac\xa8\xa7\xa8\xef          ",              // Ремизия
    "     \x83\xa0\xe0\xa2\xa5\xab\xae\xa2\xa8\xe7\xa0     ",  // Гарвеловича
    "                     ",
    "    \x91\xe2\xe3\xa4\xa5\xad\xe2\xa0         ",     // Студента
    "  \x8a\x82\x8b\x93 \x8e\x90 \x8f\x90\x8a-7-3    ",  // КВЛУ ОР ПРК-7-3
    "                     ",
    "   \x8f\xe0\xa5\xa4\xe1\xe2\xa0\xa2\xab\xef\xee\xe2...   ",  // Представляют...
    "                     ",
    "                     ",
    "                     ",
    "                     ",
    "                     ",
};

void fill(char (&string)[kTableRows][kRowBytes]) {
  std::memset(string, 0, sizeof string);
  for (int row = 0; row < kTableRows; ++row) {
    std::memcpy(string[row], kRows[row], kTextLength);
  }
}

}  // namespace

void vyqs() {
  char string[kTableRows][kRowBytes];
  fill(string);

  console::clrscr();
  console::textcolor(0);
  console::textbackground(0);
  console::printf("\n\n\n\n");

  std::int16_t j = kFirstBand;
  std::int16_t PAGE = 0;
  for (std::int16_t i = 0; i < kDrawnRows; ++i, ++PAGE, --j) {
    if (j == kBandWrap) j = kFirstBand;
    console::textbackground(j);
    console::printf(" ");
    console::cprintf("                        ");  // left band, 24 columns
    console::textbackground(kPanel);
    console::textcolor(i);
    console::cprintf("    ");
    // Character for character: the text is never read as a format.
    console::cputs(std::string(string[PAGE], kTextLength));
    console::cprintf("   ");
    console::textbackground(j);
    console::cprintf("                        ");  // right band, 24 columns
    console::cprintf("\r\n");
  }

  console::textbackground(0);
  console::sleep(kShowSeconds);
  console::clrscr();
}
