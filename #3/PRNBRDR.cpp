// SPDX-License-Identifier: MIT
#include "#3/PRNBRDR.h"

#include <cstdint>
#include <cstring>

#include "console/console.h"

namespace {

constexpr int kMessageColour = 7;  // light grey
// With k = kCentre - floor(L / 2) the box is centred on column 40.
constexpr int kCentre = 37;

constexpr const char* kSpace = " ";
constexpr const char* kDouble = "\xcd";  // ═

// Every space of an indent and every "═" of a run is one console write.
void repeat(const char* piece, std::int16_t count) {
  for (std::int16_t b = 0; b < count; ++b) console::cprintf("%s", piece);
}

}  // namespace

void prnborder(const char* errormsg, int u) {
  const int length = static_cast<int>(std::strlen(errormsg));
  // A message longer than the screen allows would give a negative indent:
  // the box then simply starts in column 1.
  const int indent = length / 2 > kCentre ? 0 : kCentre - length / 2;
  const auto k = static_cast<std::int16_t>(indent);
  const auto l = static_cast<std::int16_t>(length);

  console::textcolor(u);
  repeat(kSpace, k);
  console::cprintf("\xc9\xcd");  // ╔═
  repeat(kDouble, l);
  console::cprintf("\xcd\xbb\r\n");  // ═╗

  console::textcolor(u);
  repeat(kSpace, k);
  console::cprintf("\xba");  // ║
  console::textcolor(kMessageColour);
  console::cprintf(" %s ", errormsg);
  console::textcolor(u);
  console::cprintf("\xba\r\n");  // ║

  repeat(kSpace, k);
  console::cprintf("\xc8\xcd");  // ╚═
  repeat(kDouble, l);
  console::cprintf("\xcd\xbc\r\n");  // ═╝

  console::textcolor(kMessageColour);
  console::printf("\r");
}
