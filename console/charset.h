// Code page 866 as the terminal's character set shows it.
#pragma once

#include <array>
#include <string>

namespace console {

// For every code-page-866 byte, the bytes that show it on the terminal.
using GlyphTable = std::array<std::string, 256>;

// The character set of the user's locale; the C and POSIX locales (plain
// ASCII, under whichever of its names the system reports) are taken as
// UTF-8, which every terminal of today speaks.
std::string terminal_codeset();

// The glyph table for `codeset`. Control bytes never reach the terminal as
// controls: 0x00 shows as a space, 0x01-0x1F and 0x7F as their PC glyphs.
// A frame, shade or block character the codeset cannot show becomes an
// ASCII stand-in ("=", "-", "|", "+", "#"); anything else it cannot
// show, "?".
GlyphTable make_glyph_table(const std::string& codeset);

}  // namespace console
