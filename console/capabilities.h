// SPDX-License-Identifier: MIT
// The terminfo capabilities the renderer relies on, one row each: where the
// compiled format keeps it, the control frames send for it, the parameters
// it is tried with, and what the renderer may use it for. The rows drive
// reading an entry, the terminal's traits and the tests; a capability is
// added as one row (and its name in the enum above the rows).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/ecma48.h"

namespace console {

enum class ColourMode {
  kAnsi16,      // the 16 ANSI colours: SGR 30-37 and 90-97, 40-47 (or indexed)
  kTrueColour,  // the VGA palette itself: SGR 38;2 and 48;2
  kNone,        // no colour attributes at all; blink, not a colour, stays
  kAnsi8,       // SGR 30-37 and 40-47; text colours 8-15 as bold (SGR 1)
};

// What the renderer may send to a terminal.
struct TerminalTraits {
  ColourMode colours = ColourMode::kAnsi16;
  // Background-colour-erase: erased cells take the current background.
  bool bce = false;
  // Without cursor addressing every frame is plain text lines, no escape
  // sequence at all.
  bool cursor_addressing = true;
  bool repeat = false;       // REP: the previous character again, n times
  bool erase_chars = false;  // ECH: n cells blank from the cursor on
  bool bold = true;
  bool blink = true;
  bool forward = true;  // CUF: the cursor n cells forward
  // Auto margins that wrap as soon as the last column is written: the
  // bottom-right cell cannot be written without scrolling the screen.
  bool last_cell_scrolls = false;
  // Colours as numbers of a 256-colour palette (38;5;n, 48;5;n), the one
  // form some entries give.
  bool indexed = false;
  // Auto margins whose wrap waits for the next character (am with xenl):
  // after a row written to its last column, that character carries on at
  // the start of the next row, no cursor move needed.
  bool deferred_wrap = false;
  bool next_line = false;  // NEL: the cursor to the start of the next row
  bool vertical = false;   // CUD and CUU: the cursor rows down or up
  // The scroll region can be set (csr), so a first frame resets it to the
  // whole screen, whatever an earlier program left.
  bool margins = false;
  // Auto wrap can be turned on (smam): a first frame turns it on where
  // the frames rely on the deferred wrap.
  bool wrap_mode = false;
  // The entry's own reset (sgr0) is SGR with no parameter, so the reset
  // goes as "\e[m", a byte shorter than "\e[0m".
  bool short_reset = false;
};

enum class BoolCap { kAm, kXenl, kBce };
enum class NumberCap { kColors };
enum class StringCap {
  kCup,
  kCuf,
  kCuf1,
  kRep,
  kEch,
  kSetaf,
  kSetab,
  kBold,
  kBlink,
  kNel,
  kCud,
  kCuu,
  kCsr,
  kSmam,
  kSgr0
};

// A boolean or a number: its name and its position in the compiled format.
template <typename Cap>
struct PlainRow {
  Cap cap;
  std::string_view name;
  int index;
};

inline constexpr auto kBoolRows = std::to_array<PlainRow<BoolCap>>({
    {BoolCap::kAm, "am", 1},      // writing the last column wraps at once...
    {BoolCap::kXenl, "xenl", 4},  // ...unless the wrap waits for the next character
    {BoolCap::kBce, "bce", 28},   // erasing fills with the current background
});

inline constexpr auto kNumberRows = std::to_array<PlainRow<NumberCap>>({
    {NumberCap::kColors, "colors", 13},  // how many colours setaf/setab can select
});

// The parameters a capability is tried with (%p1, %p2).
using Params = std::array<int, 2>;

// A string that an entry may hold, known to send what frames send for
// `control` with each parameter below `colours` (0: with any), so that
// the entry's string, when it is this one, needs no expanding.
struct KnownForm {
  std::string_view text;
  Control control;
  int colours = 0;
};

struct StringRow {
  StringCap cap;
  std::string_view name;
  int index;
  Control control;  // what frames send for it
  int params;       // how many parameters it takes
  std::span<const Params> samples;
  std::span<const KnownForm> forms;
  // The trait that needs it (with every other row of the same trait);
  // null for the colours, which are weighed together.
  bool TerminalTraits::*use;
};

namespace samples {
// The corners and sizes a frame reaches, and a number of each length.
inline constexpr Params kPositions[] = {{0, 0}, {3, 4}, {9, 10}, {24, 79}};
inline constexpr Params kOne[] = {{1, 0}};
inline constexpr Params kCounts[] = {{2, 0}, {9, 0}, {80, 0}};
inline constexpr Params kRepeats[] = {{'x', 2}, {'x', 9}, {'x', 80}};
inline constexpr Params kNone[] = {{0, 0}};
inline constexpr Params kRegions[] = {{0, 24}, {4, 9}, {0, 79}};
inline constexpr Params kTextColours[] = {{0, 0},  {1, 0},  {2, 0},  {3, 0}, {4, 0},  {5, 0},
                                          {6, 0},  {7, 0},  {8, 0},  {9, 0}, {10, 0}, {11, 0},
                                          {12, 0}, {13, 0}, {14, 0}, {15, 0}};
inline constexpr Params kBackgrounds[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0},
                                          {4, 0}, {5, 0}, {6, 0}, {7, 0}};
}  // namespace samples

namespace forms {
inline constexpr KnownForm kCup[] = {{"\x1b[%i%p1%d;%p2%dH", Control::kPosition}};
inline constexpr KnownForm kCuf[] = {{"\x1b[%p1%dC", Control::kForward}};
inline constexpr KnownForm kCuf1[] = {{"\x1b[C", Control::kForward}};
inline constexpr KnownForm kRep[] = {{"%p1%c\x1b[%p2%{1}%-%db", Control::kRepeat}};
inline constexpr KnownForm kEch[] = {{"\x1b[%p1%dX", Control::kEraseChars}};
inline constexpr KnownForm kSetaf[] = {
    {"\x1b[3%p1%dm", Control::kTextColour, 8},
    {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", Control::kTextColour, 16},
    {"\x1b[38;5;%p1%dm", Control::kIndexedText}};
inline constexpr KnownForm kSetab[] = {
    {"\x1b[4%p1%dm", Control::kBackground, 8},
    {"\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m", Control::kBackground, 8},
    {"\x1b[48;5;%p1%dm", Control::kIndexedBackground}};
inline constexpr KnownForm kBold[] = {{"\x1b[1m", Control::kBold}};
inline constexpr KnownForm kBlink[] = {{"\x1b[5m", Control::kBlink}};
inline constexpr KnownForm kNel[] = {
    {"\x1b"
     "E",
     Control::kNextLine}};
inline constexpr KnownForm kCud[] = {{"\x1b[%p1%dB", Control::kDown}};
inline constexpr KnownForm kCuu[] = {{"\x1b[%p1%dA", Control::kUp}};
inline constexpr KnownForm kCsr[] = {{"\x1b[%i%p1%d;%p2%dr", Control::kMargins}};
inline constexpr KnownForm kSmam[] = {{"\x1b[?7h", Control::kAutoWrap}};
inline constexpr KnownForm kSgr0[] = {{"\x1b[m", Control::kShortReset}};
}  // namespace forms

inline constexpr auto kStringRows = std::to_array<StringRow>({
    {StringCap::kCup, "cup", 10, Control::kPosition, 2, samples::kPositions, forms::kCup,
     &TerminalTraits::cursor_addressing},
    {StringCap::kCuf, "cuf", 112, Control::kForward, 1, samples::kCounts, forms::kCuf,
     &TerminalTraits::forward},
    {StringCap::kCuf1, "cuf1", 17, Control::kForward, 0, samples::kOne, forms::kCuf1,
     &TerminalTraits::forward},
    {StringCap::kRep, "rep", 121, Control::kRepeat, 2, samples::kRepeats, forms::kRep,
     &TerminalTraits::repeat},
    {StringCap::kEch, "ech", 37, Control::kEraseChars, 1, samples::kCounts, forms::kEch,
     &TerminalTraits::erase_chars},
    {StringCap::kSetaf, "setaf", 359, Control::kTextColour, 1, samples::kTextColours, forms::kSetaf,
     nullptr},
    {StringCap::kSetab, "setab", 360, Control::kBackground, 1, samples::kBackgrounds, forms::kSetab,
     nullptr},
    {StringCap::kBold, "bold", 27, Control::kBold, 0, samples::kNone, forms::kBold,
     &TerminalTraits::bold},
    {StringCap::kBlink, "blink", 26, Control::kBlink, 0, samples::kNone, forms::kBlink,
     &TerminalTraits::blink},
    {StringCap::kNel, "nel", 103, Control::kNextLine, 0, samples::kNone, forms::kNel,
     &TerminalTraits::next_line},
    {StringCap::kCud, "cud", 107, Control::kDown, 1, samples::kCounts, forms::kCud,
     &TerminalTraits::vertical},
    {StringCap::kCuu, "cuu", 114, Control::kUp, 1, samples::kCounts, forms::kCuu,
     &TerminalTraits::vertical},
    {StringCap::kCsr, "csr", 3, Control::kMargins, 2, samples::kRegions, forms::kCsr,
     &TerminalTraits::margins},
    {StringCap::kSmam, "smam", 151, Control::kAutoWrap, 0, samples::kNone, forms::kSmam,
     &TerminalTraits::wrap_mode},
    // Weighed apart: the shifts back to the usual character set most
    // entries' sgr0 also send do not count, as frames never leave it.
    {StringCap::kSgr0, "sgr0", 39, Control::kShortReset, 0, samples::kNone, forms::kSgr0,
     nullptr},
});

// Each table stands in the order of its enum, so a capability's row is
// found by its number.
template <typename Rows>
constexpr bool in_order(const Rows& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (static_cast<std::size_t>(rows[i].cap) != i) return false;
  }
  return true;
}
static_assert(in_order(kBoolRows) && in_order(kNumberRows) && in_order(kStringRows));

constexpr const StringRow& row_of(StringCap cap) {
  return kStringRows[static_cast<std::size_t>(cap)];
}

// The capabilities of one entry; an empty string or a negative number is
// a capability the entry does not list (or cancels).
struct Capabilities {
  std::array<bool, kBoolRows.size()> flags{};
  std::array<int, kNumberRows.size()> numbers = filled(-1);
  std::array<std::string, kStringRows.size()> strings;
  bool rgb = false;  // setaf/setab take 24-bit colours (RGB or Tc)

  bool& operator[](BoolCap cap) { return flags[static_cast<std::size_t>(cap)]; }
  bool operator[](BoolCap cap) const { return flags[static_cast<std::size_t>(cap)]; }
  int& operator[](NumberCap cap) { return numbers[static_cast<std::size_t>(cap)]; }
  int operator[](NumberCap cap) const { return numbers[static_cast<std::size_t>(cap)]; }
  std::string& operator[](StringCap cap) { return strings[static_cast<std::size_t>(cap)]; }
  const std::string& operator[](StringCap cap) const {
    return strings[static_cast<std::size_t>(cap)];
  }
  bool operator==(const Capabilities&) const = default;

 private:
  static constexpr std::array<int, kNumberRows.size()> filled(int value) {
    std::array<int, kNumberRows.size()> all{};
    all.fill(value);
    return all;
  }
};

// Whether `text`, an entry's string for `row`, sends what frames send for
// `control` with each of `params`: at once where `text` is one of the
// row's known forms, else by expanding it for each.
bool sends(std::string_view text, const StringRow& row, Control control,
           std::span<const Params> params);

// The traits of a terminal with these terminfo capabilities (none: an
// unknown terminal, drawn as an ANSI one), colours as `wanted` allows. A
// capability counts only where the entry's string sends what frames send
// for it (ecma48); an entry whose cursor addressing is not that is drawn
// as plain text. 24-bit colour needs 16 colours or more, or RGB.
TerminalTraits traits_from_terminfo(const std::optional<Capabilities>& caps, ColourMode wanted);

}  // namespace console
