// SPDX-License-Identifier: MIT
// The glyphs of code page 866 as the PC's screen shows them, in UTF-8:
// the one table every display of the console converts from.
#pragma once

#include <array>
#include <string_view>

namespace sys::cp866 {

constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kFirstHigh = 0x80;

// The PC glyphs of bytes 0x01 to 0x1F, then that of 0x7F.
inline constexpr std::array<std::string_view, 32> kControlGlyphs = {
    "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼", "►",
    "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", "⌂"};

// Bytes 0x80 to 0xFF of code page 866 in UTF-8, so that the usual
// terminal needs no conversion at all.
inline constexpr std::array<std::string_view, 128> kHighGlyphs = {
    "А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",
    "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я",
    "а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",
    "Ё", "ё", "Є", "є", "Ї", "ї", "Ў", "ў", "°", "∙", "·", "√", "№", "¤", "■", "\u00A0",
};

// The glyph `byte` shows as, in UTF-8: 0x00 as a space, the other control
// bytes and 0x7F as their PC glyphs, the high half as code page 866 has
// it; empty for printable ASCII, which shows as itself.
constexpr std::string_view utf8_glyph(unsigned char byte) {
  if (byte == 0) return " ";
  if (byte == kDelete) return kControlGlyphs.back();
  if (byte < kFirstPrintable) return kControlGlyphs[byte - 1u];
  if (byte >= kFirstHigh) return kHighGlyphs[byte - kFirstHigh];
  return {};
}

}  // namespace sys::cp866
