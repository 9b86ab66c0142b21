// SPDX-License-Identifier: MIT
// Code page 866 as the terminal's character set shows it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// For every code-page-866 byte, the bytes that show it on the terminal. The
// bytes live in the table itself: it is built and copied without a single
// allocation.
class GlyphTable {
 public:
  // The most bytes one glyph may take; a conversion that needs more is
  // not used.
  static constexpr std::size_t kMaxBytes = 16;

  constexpr std::string_view operator[](std::size_t byte) const {
    return {glyphs_[byte].bytes.data(), glyphs_[byte].size};
  }
  // `glyph` at most kMaxBytes long.
  constexpr void set(std::size_t byte, std::string_view glyph) {
    Glyph& slot = glyphs_[byte];
    glyph.copy(slot.bytes.data(), slot.bytes.size());
    slot.size = static_cast<std::uint8_t>(glyph.size());
  }

 private:
  struct Glyph {
    std::array<char, kMaxBytes> bytes{};
    std::uint8_t size = 0;
  };
  std::array<Glyph, 256> glyphs_{};
};

// The character set of the user's locale; the C and POSIX locales (plain
// ASCII, under whichever of its names the system reports) are taken as
// UTF-8, which every terminal of today speaks.
std::string terminal_codeset();

// The glyph table for `codeset`. Control bytes never reach the terminal as
// controls: 0x00 shows as a space, 0x01-0x1F and 0x7F as their PC glyphs.
// A frame, shade or block character the codeset cannot show becomes an
// ASCII stand-in ("=", "-", "|", "+", "#"); anything else it cannot
// show, "?". In an East Asian codeset (GB18030, EUC-JP, Big5, ...), whose
// terminals draw those characters two columns wide, every character
// beyond ASCII is shown so, and rows keep their 80 columns.
GlyphTable make_glyph_table(const std::string& codeset);

}  // namespace console
