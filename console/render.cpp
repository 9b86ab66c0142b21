#include "render.h"

#include <algorithm>
#include <array>
#include <charconv>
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

// Paints into one state and one output buffer; the renderer runs a
// painter per candidate frame and keeps the shorter.
class Renderer::Painter {
 public:
  Painter(const TerminalTraits& traits, const GlyphTable& glyphs, State& state, std::string& out)
      : traits_(traits), glyphs_(glyphs), state_(state), out_(out) {}

  // Clear the terminal to blank cells of background `bg`, which we then
  // know: needs bce, or no colours at all.
  void erase(int bg) {
    set_pen(Cell{' ', 0, static_cast<std::uint8_t>(bg), false}, true);
    out_ += kEraseScreen;
    const Shown blank{true, ' ', state_.pen.fg, bg, false};
    std::fill(state_.front.begin(), state_.front.end(), blank);
  }

  // Clear away whatever was there; the cells' colours stay unknown.
  void blind_erase() { out_ += kEraseScreen; }

  void paint(const Screen& screen) {
    const int cols = visible_cols(state_.size);
    for (int row = 0; row < visible_rows(state_.size); ++row) {
      for (int col = 0; col < cols; ++col) {
        const Cell& cell = screen.at(row, col);
        if (!looks_same(state_.front[row * cols + col], cell)) put(row, col, cell);
      }
    }
  }

  // The terminal's cursor where the screen's is, or as near as it fits.
  void place_cursor(const Screen& screen) {
    move_to(std::min(screen.row(), visible_rows(state_.size) - 1),
            std::min(screen.col(), visible_cols(state_.size) - 1));
  }

 private:
  bool colours() const { return traits_.colours != ColourMode::kNone; }

  bool looks_same(const Shown& shown, const Cell& cell) const {
    if (!shown.known) return false;
    const bool blank = is_blank(cell.ch);
    if (blank != is_blank(shown.ch)) return false;
    if (blank) return !colours() || shown.bg == cell.bg;
    return shown.ch == cell.ch && shown.blink == cell.blink &&
           (!colours() || (shown.fg == cell.fg && shown.bg == cell.bg));
  }

  void put(int row, int col, const Cell& cell) {
    const bool blank = is_blank(cell.ch);
    move_to(row, col);
    set_pen(cell, blank);
    out_ += glyphs_[cell.ch];
    state_.front[row * visible_cols(state_.size) + col] =
        Shown{true, cell.ch, blank ? state_.pen.fg : cell.fg, cell.bg, blank ? false : cell.blink};
    // After the last column the terminal defers its wrap, and terminals
    // differ in what comes next: the next write places the cursor anew.
    if (col + 1 < state_.size.cols) {
      state_.cursor.col = col + 1;
    } else {
      state_.cursor_known = false;
    }
  }

  void move_to(int row, int col) {
    const Position at = state_.cursor;
    const bool known = state_.cursor_known;
    if (known && at.row == row && at.col == col) return;
    std::string move = cursor_position(row, col);
    if (known && at.row == row && col == 0) {
      move = "\r";
    } else if (known && at.row == row && col > at.col) {
      std::string forward = cursor_forward(col - at.col);
      if (forward.size() < move.size()) move = std::move(forward);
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
      pen = Pen{true, kUnknown, kUnknown, 0};
    }
    if (colours() && pen.bg != cell.bg) {
      add_colour(params, cell.bg, true);
      pen.bg = cell.bg;
    }
    if (colours() && !blank && pen.fg != cell.fg) {
      add_colour(params, cell.fg, false);
      pen.fg = cell.fg;
    }
    if (!blank && pen.blink != static_cast<int>(cell.blink)) {
      append_param(params, cell.blink ? 5 : 25);
      pen.blink = cell.blink;
    }
    if (params.empty()) return;
    out_ += kCsi;
    out_ += params;
    out_ += 'm';
  }

  void add_colour(std::string& params, int colour, bool background) const {
    if (traits_.colours == ColourMode::kTrueColour) {
      const Rgb& rgb = kVga[colour];
      append_param(params, background ? 48 : 38);
      append_param(params, 2);
      append_param(params, rgb.r);
      append_param(params, rgb.g);
      append_param(params, rgb.b);
    } else if (background) {
      append_param(params, kBackgroundBase + kAnsiOfDos[colour]);
    } else if (colour < kFirstBright) {
      append_param(params, kTextBase + kAnsiOfDos[colour]);
    } else {
      append_param(params, kBrightTextBase + kAnsiOfDos[colour - kFirstBright]);
    }
  }

  const TerminalTraits& traits_;
  const GlyphTable& glyphs_;
  State& state_;
  std::string& out_;
};

Renderer::Renderer(TerminalTraits traits, GlyphTable glyphs)
    : traits_(traits), glyphs_(std::move(glyphs)) {
  out_.reserve(kFrameReserve);
  trial_.reserve(kFrameReserve);
}

const std::string& Renderer::frame(const Screen& screen, TerminalSize size) {
  if (!state_.painted || !(state_.size == size)) {
    state_ = State{};
    state_.size = size;
    state_.front.assign(static_cast<std::size_t>(visible_rows(size) * visible_cols(size)), Shown{});
  }
  out_.clear();
  if (!state_.painted) {
    first_frame(screen);
  } else {
    next_frame(screen);
  }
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
// redraw if a screen that changed much makes that shorter.
void Renderer::next_frame(const Screen& screen) {
  State direct = state_;
  Painter painter(traits_, glyphs_, direct, out_);
  painter.paint(screen);
  painter.place_cursor(screen);
  if (can_erase()) {
    State erased = state_;
    trial_.clear();
    Painter redraw(traits_, glyphs_, erased, trial_);
    redraw.erase(most_common_blank_background(screen, state_.size));
    redraw.paint(screen);
    redraw.place_cursor(screen);
    if (trial_.size() < out_.size()) {
      out_.swap(trial_);
      direct = std::move(erased);
    }
  }
  state_ = std::move(direct);
}

}  // namespace console
