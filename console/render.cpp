#include "render.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>
#include <string_view>

namespace console {

namespace {

constexpr int kUnknown = -1;
constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kEraseScreen = "\x1b[2J";
constexpr std::size_t kFrameReserve = 64 * 1024;
constexpr int kBackgrounds = 8;

// DOS colour order (blue first) against ANSI order (red first).
constexpr std::array<int, 8> kAnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kFirstBright = 8;
constexpr int kTextBase = 30;
constexpr int kBrightTextBase = 90;
constexpr int kBackgroundBase = 40;
constexpr int kBold = 1;
constexpr int kNormalIntensity = 22;
constexpr int kAnsiColours = 16;
constexpr std::string_view kResetAttributes = "\x1b[0m";
// Line ends as the terminal's output processing expects them.
constexpr std::string_view kLineEnd = "\n";
// About the bytes of a clear: below that many cells saved, not worth it.
constexpr int kEraseWorth = 2;

int ansi_of(int dos) { return kAnsiOfDos[static_cast<std::size_t>(dos)]; }

struct Rgb {
  int r, g, b;
};
constexpr std::array<Rgb, 16> kVga = {{{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA},
                                       {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
                                       {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA},
                                       {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
                                       {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF},
                                       {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                                       {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF},
                                       {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}}};

// A space and a zero byte both show as an empty cell, whose text colour
// cannot be seen.
bool is_blank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

void append_number(std::string& out, int n) {
  char digits[12];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

// A colour number, or -1 for unknown, as a cell keeps it.
std::int8_t colour_byte(int colour) { return static_cast<std::int8_t>(colour); }

std::size_t digits(int n) {
  std::size_t count = 1;
  for (; n >= 10; n /= 10) ++count;
  return count;
}

void append_param(std::string& params, int n) {
  if (!params.empty()) params += ';';
  append_number(params, n);
}

std::string cursor_position(int row, int col) {
  std::string move(kCsi);
  if (row > 0 || col > 0) append_number(move, row + 1);
  if (col > 0) {
    move += ';';
    append_number(move, col + 1);
  }
  move += 'H';
  return move;
}

std::string cursor_forward(int cells) {
  std::string move(kCsi);
  if (cells > 1) append_number(move, cells);
  move += 'C';
  return move;
}

bool is_blank_row(const Screen& screen, int row) {
  for (int col = 0; col < kColumns; ++col) {
    if (!is_blank(screen.at(row, col).ch)) return false;
  }
  return true;
}

int visible_rows(TerminalSize size) { return std::min(size.rows, kRows); }
int visible_cols(TerminalSize size) { return std::min(size.cols, kColumns); }

int most_common_blank_background(const Screen& screen, TerminalSize size) {
  std::array<int, kBackgrounds> count{};
  for (int row = 0; row < visible_rows(size); ++row) {
    for (int col = 0; col < visible_cols(size); ++col) {
      const Cell& cell = screen.at(row, col);
      if (is_blank(cell.ch)) ++count[cell.bg];
    }
  }
  return static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
}

}  // namespace

// Paints one frame into one state and one output buffer.
class Renderer::Painter {
 public:
  Painter(const TerminalTraits& traits, const GlyphTable& glyphs, State& state, std::string& out)
      : traits_(traits), glyphs_(glyphs), state_(state), out_(out) {}

  // Clear the terminal to blank cells of background `bg`, which we then
  // know: needs bce, or no colours at all.
  void erase(int bg) {
    set_pen(Cell{' ', 0, static_cast<std::uint8_t>(bg), false}, true);
    out_ += kEraseScreen;
    const Shown blank{true, ' ', colour_byte(state_.pen.fg), colour_byte(bg), false};
    std::fill(state_.front.begin(), state_.front.end(), blank);
  }

  // Clear away whatever was there; the cells' colours stay unknown.
  void blind_erase() { out_ += kEraseScreen; }

  void paint(const Screen& screen) {
    const int cols = visible_cols(state_.size);
    const int rows = visible_rows(state_.size);
    for (int row = 0; row < rows; ++row) {
      const Shown* front = &state_.front[index(row, 0)];
      const Cell* cells = &screen.at(row, 0);
      int col = 0;
      while (col < cols) {
        if (looks_same(front[col], cells[col])) {
          ++col;
          continue;
        }
        col += put_run(row, col, run_length(screen, row, col), cells[col]);
      }
    }
  }

  // The terminal's cursor where the screen's is, or as near as it fits.
  void place_cursor(const Screen& screen) {
    move_to(std::min(screen.row(), visible_rows(state_.size) - 1),
            std::min(screen.col(), visible_cols(state_.size) - 1));
  }

  // Whether `cell` differs from what the terminal shows in `shown`.
  bool looks_same(const Shown& shown, const Cell& cell) const {
    if (!shown.known) return false;
    if (shown.ch == cell.ch && shown.bg == cell.bg && shown.fg == cell.fg &&
        shown.blink == cell.blink) {
      return true;  // the usual case, decided at once
    }
    const bool blank = is_blank(cell.ch);
    if (blank != is_blank(shown.ch)) return false;
    if (blank) return !colours() || shown.bg == cell.bg;
    return shown.ch == cell.ch && (!traits_.blink || shown.blink == cell.blink) &&
           (!colours() || (shown.fg == cell.fg && shown.bg == cell.bg));
  }

 private:
  bool colours() const { return traits_.colours != ColourMode::kNone; }
  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>(row * visible_cols(state_.size) + col);
  }

  // Two cells that one run of output can show alike.
  bool same_look(const Cell& a, const Cell& b) const {
    const bool blank = is_blank(a.ch);
    if (blank != is_blank(b.ch)) return false;
    if (blank) return !colours() || a.bg == b.bg;
    return a.ch == b.ch && (!traits_.blink || a.blink == b.blink) &&
           (!colours() || (a.fg == b.fg && a.bg == b.bg));
  }

  // The cells from `col` on that look like it, less those at the end that
  // the terminal already shows.
  int run_length(const Screen& screen, int row, int col) const {
    const Cell& first = screen.at(row, col);
    int end = col + 1;
    while (end < visible_cols(state_.size) && same_look(screen.at(row, end), first)) ++end;
    while (end - 1 > col && looks_same(state_.front[index(row, end - 1)], screen.at(row, end - 1))) {
      --end;
    }
    return end - col;
  }

  // `count` cells like `cell` from (row, col), in the fewest bytes: the
  // glyphs themselves, one glyph and a repeat, or an erase for blanks.
  int put_run(int row, int col, int count, const Cell& cell) {
    const bool blank = is_blank(cell.ch);
    move_to(row, col);
    set_pen(cell, blank);
    const std::string& glyph = glyphs_[cell.ch];
    const std::size_t plain = glyph.size() * static_cast<std::size_t>(count);
    // Some terminals repeat only a character of one byte.
    const std::size_t repeat = traits_.repeat && count > 1 && glyph.size() == 1
                                   ? glyph.size() + kCsi.size() + digits(count - 1) + 1
                                   : plain;
    // An erase leaves the cursor behind: count the move past the cells too.
    const bool can_ech = traits_.erase_chars && blank && (traits_.bce || !colours());
    const std::size_t erase =
        can_ech ? 2 * (kCsi.size() + digits(count) + 1) : plain;
    const Shown shown{true, cell.ch, blank ? colour_byte(state_.pen.fg) : colour_byte(cell.fg),
                      colour_byte(cell.bg),
                      blank ? false : cell.blink};
    for (int i = 0; i < count; ++i) state_.front[index(row, col + i)] = shown;
    if (erase < plain && erase < repeat) {
      out_ += kCsi;
      append_number(out_, count);
      out_ += 'X';
      return count;  // the cursor stays where it was
    }
    if (repeat < plain) {
      out_ += glyph;
      out_ += kCsi;
      append_number(out_, count - 1);
      out_ += 'b';
    } else {
      for (int i = 0; i < count; ++i) out_ += glyph;
    }
    // After the last column the terminal defers its wrap, and terminals
    // differ in what comes next: the next write places the cursor anew.
    if (col + count < state_.size.cols) {
      state_.cursor.col = col + count;
    } else {
      state_.cursor_known = false;
    }
    return count;
  }

  // The glyphs that would show the cells from the cursor up to `col`
  // again as they are, in the current attributes; empty when some cell
  // cannot be shown that way.
  std::string rewrite_up_to(int row, int col) const {
    std::string text;
    const Pen& pen = state_.pen;
    for (int c = state_.cursor.col; c < col; ++c) {
      const Shown& shown = state_.front[index(row, c)];
      if (!shown.known || !pen.reset) return {};
      const bool blank = is_blank(shown.ch);
      if (colours() && (pen.bg != shown.bg || (!blank && pen.fg != shown.fg))) return {};
      if (!blank && traits_.blink && pen.blink != static_cast<int>(shown.blink)) return {};
      text += glyphs_[shown.ch];
    }
    return text;
  }

  void move_to(int row, int col) {
    const Position at = state_.cursor;
    const bool known = state_.cursor_known;
    if (known && at.row == row && at.col == col) return;
    state_.cursor_known = true;
    if (known && at.row == row && col == 0) {
      out_ += '\r';
      state_.cursor = Position{row, col};
      return;
    }
    std::string move = cursor_position(row, col);
    if (known && at.row == row && col > at.col) {
      std::string forward = cursor_forward(col - at.col);
      if (forward.size() < move.size()) move = std::move(forward);
      std::string again = rewrite_up_to(row, col);
      if (!again.empty() && again.size() <= move.size()) move = std::move(again);
    }
    out_ += move;
    state_.cursor = Position{row, col};
    state_.cursor_known = true;
  }

  // Bring the terminal's attributes to what `cell` needs; a blank cell
  // needs only its background.
  void set_pen(const Cell& cell, bool blank) {
    Pen& pen = state_.pen;
    std::string params;
    if (!pen.reset) {
      params = "0";
      pen = Pen{true, kUnknown, kUnknown, 0, 0};
    }
    if (colours() && pen.bg != cell.bg) {
      add_colour(params, cell.bg, true);
      pen.bg = cell.bg;
    }
    if (colours() && !blank && pen.fg != cell.fg) {
      add_text_colour(params, cell.fg);
      pen.fg = cell.fg;
    }
    if (traits_.blink && !blank && pen.blink != static_cast<int>(cell.blink)) {
      append_param(params, cell.blink ? 5 : 25);
      pen.blink = cell.blink;
    }
    if (params.empty()) return;
    out_ += kCsi;
    out_ += params;
    out_ += 'm';
  }

  // Eight colours: the bright half is the base colour in bold.
  void add_text_colour(std::string& params, int colour) {
    if (traits_.colours != ColourMode::kAnsi8) {
      add_colour(params, colour, false);
      return;
    }
    Pen& pen = state_.pen;
    const int bold = traits_.bold && colour >= kFirstBright ? 1 : 0;
    if (pen.bold != bold) {
      append_param(params, bold ? kBold : kNormalIntensity);
      pen.bold = bold;
    }
    const int base = colour % kFirstBright;
    if (pen.fg < 0 || pen.fg % kFirstBright != base) {
      append_param(params, kTextBase + ansi_of(base));
    }
  }

  void add_colour(std::string& params, int colour, bool background) const {
    if (traits_.colours == ColourMode::kTrueColour) {
      const Rgb& rgb = kVga[static_cast<std::size_t>(colour)];
      append_param(params, background ? 48 : 38);
      append_param(params, 2);
      append_param(params, rgb.r);
      append_param(params, rgb.g);
      append_param(params, rgb.b);
    } else if (background) {
      append_param(params, kBackgroundBase + ansi_of(colour));
    } else if (colour < kFirstBright) {
      append_param(params, kTextBase + ansi_of(colour));
    } else {
      append_param(params, kBrightTextBase + ansi_of(colour - kFirstBright));
    }
  }

  const TerminalTraits& traits_;
  const GlyphTable& glyphs_;
  State& state_;
  std::string& out_;
};

TerminalTraits traits_from_terminfo(const std::optional<Capabilities>& caps, ColourMode wanted) {
  TerminalTraits traits;
  traits.colours = wanted;
  if (!caps) return traits;
  traits.bce = caps->bce;
  traits.cursor_addressing = !caps->cup.empty();
  traits.repeat = !caps->rep.empty();
  traits.erase_chars = !caps->ech.empty();
  traits.bold = !caps->bold.empty();
  traits.blink = !caps->blink.empty();
  const bool has_colours = caps->colors >= kBackgrounds && !caps->setaf.empty() &&
                           !caps->setab.empty();
  if (!traits.cursor_addressing || !has_colours) {
    traits.colours = ColourMode::kNone;
  } else if (wanted == ColourMode::kAnsi16 && caps->colors < kAnsiColours) {
    traits.colours = ColourMode::kAnsi8;
  }
  return traits;
}

Renderer::Renderer(TerminalTraits traits, GlyphTable glyphs)
    : traits_(traits), glyphs_(std::move(glyphs)) {
  out_.reserve(kFrameReserve);
}

std::string_view Renderer::reset_attributes() const {
  return traits_.cursor_addressing ? kResetAttributes : std::string_view();
}

const std::string& Renderer::frame(const Screen& screen, TerminalSize size) {
  out_.clear();
  if (!traits_.cursor_addressing) {
    text_frame(screen);
    return out_;
  }
  if (!state_.painted || !(state_.size == size)) {
    state_ = State{};
    state_.size = size;
    state_.front.assign(static_cast<std::size_t>(visible_rows(size) * visible_cols(size)), Shown{});
  }
  if (!state_.painted) {
    first_frame(screen);
  } else {
    next_frame(screen);
  }
  return out_;
}

const std::string& Renderer::final_frame(const Screen& screen, TerminalSize size) {
  frame(screen, size);
  out_ += reset_attributes();
  forget_attributes();
  return out_;
}

bool Renderer::can_erase() const { return traits_.bce || traits_.colours == ColourMode::kNone; }

// The first frame clears whatever the terminal held before.
void Renderer::first_frame(const Screen& screen) {
  Painter painter(traits_, glyphs_, state_, out_);
  if (can_erase()) {
    painter.erase(most_common_blank_background(screen, state_.size));
  } else {
    painter.blind_erase();
  }
  painter.paint(screen);
  painter.place_cursor(screen);
  state_.painted = true;
}

// The difference alone, or, where the terminal can erase, a clear and a
// redraw when that leaves fewer cells to paint.
void Renderer::next_frame(const Screen& screen) {
  Painter painter(traits_, glyphs_, state_, out_);
  if (can_erase()) {
    // One pass: the cells that changed, and the blank ones by background,
    // which an erase to that background would leave right.
    std::array<int, kBackgrounds> blanks{};
    int changed = 0;
    int cells = 0;
    const int cols = visible_cols(state_.size);
    for (int row = 0; row < visible_rows(state_.size); ++row) {
      const Shown* front = &state_.front[static_cast<std::size_t>(row * cols)];
      const Cell* line = &screen.at(row, 0);
      for (int col = 0; col < cols; ++col) {
        if (is_blank(line[col].ch)) ++blanks[line[col].bg];
        changed += painter.looks_same(front[col], line[col]) ? 0 : 1;
      }
      cells += cols;
    }
    const auto most = std::max_element(blanks.begin(), blanks.end());
    const int bg = static_cast<int>(most - blanks.begin());
    const int kept = traits_.colours == ColourMode::kNone
                         ? std::accumulate(blanks.begin(), blanks.end(), 0)
                         : *most;
    if (cells - kept + kEraseWorth < changed) painter.erase(bg);
  }
  painter.paint(screen);
  painter.place_cursor(screen);
}

// Plain text: the rows down to the last one with text, each without its
// trailing blanks; nothing when that text is what the last frame sent.
void Renderer::text_frame(const Screen& screen) {
  std::string text;
  std::size_t last_text = 0;  // the end of the last row with text
  for (int row = 0; row < kRows; ++row) {
    std::size_t end = text.size();
    for (int col = 0; col < kColumns; ++col) {
      const std::uint8_t ch = screen.at(row, col).ch;
      text += glyphs_[ch];
      if (!is_blank(ch)) end = text.size();
    }
    text.resize(end);
    text += kLineEnd;
    if (end > 0 && !is_blank_row(screen, row)) last_text = text.size();
  }
  text.resize(last_text);
  if (text == text_) return;
  text_ = text;
  out_ = text;
}

}  // namespace console
