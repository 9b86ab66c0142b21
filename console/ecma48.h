// SPDX-License-Identifier: MIT
// The ECMA-48 controls frames are made of, each sent in one fixed form,
// and what each costs in bytes: the painter weighs one against another by
// these sizes, and a capability of an entry counts only where it sends
// the very same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace console {

enum class Control {
  kPosition,       // cup: both coordinates given
  kShortPosition,  // cup with the coordinates that default to 1 left out
  kForward,        // cuf, or cuf1 for one cell
  kDown,           // cud: the cursor n rows down, its column kept
  kUp,             // cuu: n rows up
  kNextLine,       // nel: NEL, the start of the next row
  kRepeat,         // rep: the character, then it again up to `times` in all
  kEraseChars,     // ech
  kEraseScreen,    // ED 2: the whole screen; the entries' clear also homes
  kTextColour,     // setaf, ANSI colours 0-15
  kBackground,     // setab, ANSI colours 0-7
  kIndexedText,    // setaf as a colour number of 256 (SGR 38;5;n)
  kIndexedBackground,
  kBold,
  kBlink,
  kReset,     // sgr0
  kShortReset,  // sgr0 as SGR with its parameter left to default
  kMargins,   // csr: DECSTBM, the scroll region from row to row (from 0)
  kAutoWrap,  // smam: DECAWM set, writing past the last column wraps
};

// The bytes frames send for `control` alone. The parameters are those of
// the matching terminfo capability: cup (row, column from 0), cuf and ech
// (cells), rep (character, times), setaf and setab (colour).
std::string ecma48(Control control, int first = 0, int second = 0);

// SGR 0, and the same with the parameter left to its default of 0.
inline constexpr std::string_view kResetAttributes = "\x1b[0m";
inline constexpr std::string_view kShortResetAttributes = "\x1b[m";
// NEL, as ESC E: the cursor to the start of the next row. Not a line
// feed, which the terminal's output processing may turn into CR LF.
inline constexpr std::string_view kNextLine =
    "\x1b"
    "E";

// What an earlier program may have left that frames rely on, set back to
// the terminal's own defaults: the scroll region as the whole screen
// (DECSTBM with its parameters left out, which also homes the cursor),
// and auto wrap on (DECAWM).
inline constexpr std::string_view kWholeScreenMargins = "\x1b[r";
inline constexpr std::string_view kAutoWrapOn = "\x1b[?7h";

// A cursor position, 0-based. The coordinates that ECMA-48 defaults to 1
// are left out unless `both` asks for them.
void put_position(std::string& out, int row, int col, bool both = false);
std::size_t position_size(int row, int col);
// The cursor `cells` forward; one cell without a parameter.
void put_forward(std::string& out, int cells);
std::size_t forward_size(int cells);
// The cursor `rows` down or up, its column kept.
void put_down(std::string& out, int rows);
void put_up(std::string& out, int rows);
std::size_t vertical_size(int rows);
// The character just written, `times` more.
void put_repeat(std::string& out, int times);
std::size_t repeat_size(int times);
// `cells` blank from the cursor on; the cursor stays.
void put_erase_chars(std::string& out, int cells);
std::size_t erase_chars_size(int cells);
void put_erase_screen(std::string& out);

// SGR parameters.
inline constexpr int kResetParam = 0;
inline constexpr int kBoldParam = 1;
inline constexpr int kBlinkParam = 5;
inline constexpr int kNormalIntensity = 22;
inline constexpr int kSteadyParam = 25;
// The parameters of the colours in ANSI order: text 0-15, background 0-7.
int text_param(int ansi);
int background_param(int ansi);

// One SGR, its parameters gathered before it joins the frame in one
// append: the longest, both colours in 24 bits, is under 64 bytes.
class Sgr {
 public:
  Sgr();
  void add(int param);
  // A colour in ANSI order as a number of a 256-colour palette.
  void add_indexed(int ansi, bool background);
  // A colour as its red, green and blue.
  void add_direct(int r, int g, int b, bool background);
  bool empty() const;
  // The bytes the SGR takes, once ended.
  std::size_t size() const { return size_ + 1; }
  // The SGR, with its final byte, at the end of `out`.
  void append_to(std::string& out) const;

 private:
  std::array<char, 64> bytes_;
  std::size_t size_ = 0;
};

}  // namespace console
