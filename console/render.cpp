// SPDX-License-Identifier: MIT
#include "console/render.h"

#include "console/ecma48.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>
#include <type_traits>

namespace console {

namespace {

constexpr int kUnknown = -1;
constexpr std::size_t kFrameReserve = 64 * 1024;
constexpr int kBackgrounds = 8;

// DOS colour order (blue first) against ANSI order (red first).
constexpr std::array<int, 8> kAnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kFirstBright = 8;
// Line ends as the terminal's output processing expects them.
// Sent whole: a terminal set -onlcr would take a line feed alone as a
// step down in the same column.
constexpr std::string_view kLineEnd = "\r\n";
// About the bytes of a clear: below that many cells saved, not worth it.
constexpr int kEraseWorth = 2;
// Rough sizes for weighing an erase under the glyphs: a move down a row,
// the column kept (a row more in a layer splits one move in two, so it
// costs about one such move); a move to a cell of another row; an SGR of
// one colour.
constexpr int kLayerMove = 3;
constexpr int kRowMove = 7;
constexpr int kSgrSize = 5;

int ansi_of(int dos) { return kAnsiOfDos[static_cast<std::size_t>(dos)]; }

struct Rgb {
  int r, g, b;
};
constexpr std::array<Rgb, 16> kVga = {{{0x00, 0x00, 0x00},
                                       {0x00, 0x00, 0xAA},
                                       {0x00, 0xAA, 0x00},
                                       {0x00, 0xAA, 0xAA},
                                       {0xAA, 0x00, 0x00},
                                       {0xAA, 0x00, 0xAA},
                                       {0xAA, 0x55, 0x00},
                                       {0xAA, 0xAA, 0xAA},
                                       {0x55, 0x55, 0x55},
                                       {0x55, 0x55, 0xFF},
                                       {0x55, 0xFF, 0x55},
                                       {0x55, 0xFF, 0xFF},
                                       {0xFF, 0x55, 0x55},
                                       {0xFF, 0x55, 0xFF},
                                       {0xFF, 0xFF, 0x55},
                                       {0xFF, 0xFF, 0xFF}}};

// A space and a zero byte both show as an empty cell, whose text colour
// cannot be seen.
bool is_blank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

int visible_rows(TerminalSize size) { return std::min(size.rows, kRows); }
int visible_cols(TerminalSize size) { return std::min(size.cols, kColumns); }
std::size_t visible_cells(TerminalSize size) {
  return static_cast<std::size_t>(visible_rows(size) * visible_cols(size));
}

// The bytes of a Cell as one number, and the parts of it: the masks are
// made from cells, so they hold whatever the byte order.
static_assert(sizeof(Cell) == sizeof(std::uint32_t) && std::is_trivially_copyable_v<Cell>);
constexpr std::uint32_t bits_of(Cell cell) { return std::bit_cast<std::uint32_t>(cell); }
constexpr std::uint32_t kChBits = bits_of(Cell{0xFF, 0, 0, false});
constexpr std::uint32_t kFgBits = bits_of(Cell{0, 0xFF, 0, false});
constexpr std::uint32_t kBgBits = bits_of(Cell{0, 0, 0xFF, false});
constexpr std::uint32_t kBlinkBits = bits_of(Cell{0, 0, 0, true});
constexpr std::uint32_t kSpaceBits = bits_of(Cell{' ', 0, 0, false});
// A cell whose look we do not know: no cell has text colour 255.
constexpr std::uint32_t kUnknownLook = bits_of(Cell{0, 0xFF, 0xFF, false});

Cell cell_of(std::uint32_t look) { return std::bit_cast<Cell>(look); }
bool is_blank_look(std::uint32_t look) { return (look & kChBits) == kSpaceBits; }

// `size` looks from `first` set to `look`: a few by hand, then copies of
// what is done, doubling, so that a whole screen takes a handful of block
// copies.
void fill_looks(std::uint32_t* first, std::size_t size, std::uint32_t look) {
  constexpr std::size_t kByHand = 16;
  std::size_t done = std::min(size, kByHand);
  std::fill_n(first, done, look);
  while (done < size) {
    const std::size_t more = std::min(done, size - done);
    std::memcpy(first + done, first, more * sizeof look);
    done += more;
  }
}

// The blank cells of the visible part of the screen's `looks`, by
// background. Rows of one look, common on a screen, count at once.
std::array<int, kBackgrounds> blanks_by_background(const std::uint32_t* looks, TerminalSize size) {
  std::array<int, kBackgrounds> count{};
  const int cols = visible_cols(size);
  for (int row = 0; row < visible_rows(size); ++row) {
    const std::uint32_t* line = looks + row * kColumns;
    if (std::equal(line + 1, line + cols, line)) {
      if (is_blank_look(line[0])) count[cell_of(line[0]).bg] += cols;
      continue;
    }
    for (int col = 0; col < cols; ++col) {
      if (is_blank_look(line[col])) ++count[cell_of(line[col]).bg];
    }
  }
  return count;
}

}  // namespace

// Paints one frame of the renderer's: its state and its output buffer, from
// the screen's looks in `back_`.
class Renderer::Painter {
 public:
  explicit Painter(Renderer& renderer)
      : traits_(renderer.traits_),
        glyphs_(renderer.glyphs_),
        state_(renderer.state_),
        out_(renderer.out_),
        front_(renderer.front_.data()),
        back_(renderer.back_.data()),
        blank_keeps_(renderer.blank_keeps_) {}

  // Clear the terminal to blank cells of background `bg`, which we then
  // know: needs bce, or no colours at all.
  void erase(int bg) {
    set_pen(Cell{' ', 0, static_cast<std::uint8_t>(bg), false}, true);
    put_erase_screen(out_);
    fill_looks(front_, visible_cells(state_.size), blank_look(bg));
    if (layers()) underpaint(bg);
  }

  // Clear away whatever was there; the cells' colours stay unknown.
  void blind_erase() { put_erase_screen(out_); }

  // After an erase to `screen_bg`, in layers: a row whose commonest blank
  // background not yet right lies in two runs or more (a band with
  // something on top) has it erased at once over the stretch from its
  // first such blank to its last, where the stretch holds no blank that is
  // right already; what lies on top, another layer or the glyphs, is
  // painted after. In each layer the rows of one background go one after
  // another, so that each background is set once.
  void underpaint(int screen_bg) {
    const int rows = visible_rows(state_.size);
    std::array<unsigned, kRows> settled;  // per row, the backgrounds right
    settled.fill(1U << screen_bg);
    std::array<Segments, kRows> segments;
    std::array<Stretch, kRows> stretches{};
    for (int row = 0; row < rows; ++row) {
      const auto r = static_cast<std::size_t>(row);
      segments_of(row, segments[r]);
      stretches[r] = stretch_of(segments[r], settled[r]);
    }
    for (int layer = 0; layer < kBackgrounds; ++layer) {
      // A row's stretch changes only once the row has had one erased.
      std::array<int, kBackgrounds> first_row;
      first_row.fill(kRows);
      for (int row = 0; row < rows; ++row) {
        const Stretch& stretch = stretches[static_cast<std::size_t>(row)];
        if (stretch.bg < 0 || !stretch.leads()) continue;
        int& first = first_row[static_cast<std::size_t>(stretch.bg)];
        first = std::min(first, row);
      }
      std::array<int, kBackgrounds> order;
      std::iota(order.begin(), order.end(), 0);
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return first_row[static_cast<std::size_t>(a)] < first_row[static_cast<std::size_t>(b)];
      });
      if (first_row[static_cast<std::size_t>(order[0])] == kRows) return;
      for (const int bg : order) {
        if (first_row[static_cast<std::size_t>(bg)] == kRows) break;
        std::array<int, kRows> group;
        std::size_t size = 0;
        for (int row = 0; row < rows; ++row) {
          const Stretch& stretch = stretches[static_cast<std::size_t>(row)];
          if (stretch.bg == bg && stretch.joins()) group[size++] = row;
        }
        // From the end nearer the cursor.
        const int at = state_.cursor.at.row;
        if (state_.cursor.known && std::abs(group[size - 1] - at) < std::abs(group[0] - at)) {
          std::reverse(group.begin(), group.begin() + static_cast<std::ptrdiff_t>(size));
        }
        const std::size_t before = out_.size();
        set_pen(Cell{' ', 0, static_cast<std::uint8_t>(bg), false}, true);
        if (out_.size() > before) open_sgr_ = out_.size();
        for (std::size_t i = 0; i < size; ++i) {
          const int row = group[i];
          const Stretch& stretch = stretches[static_cast<std::size_t>(row)];
          move_to(row, stretch.first, false);
          put_erase_chars(out_, stretch.end - stretch.first);
          std::fill(front_row(row) + stretch.first, front_row(row) + stretch.end, blank_look(bg));
          const auto r = static_cast<std::size_t>(row);
          settled[r] |= 1U << bg;
          stretches[r] = stretch_of(segments[r], settled[r]);
        }
      }
    }
  }

  // Every cell that differs, then the terminal's cursor where the
  // screen's is, or as near as it fits.
  void paint(const Screen& screen) {
    const int cols = visible_cols(state_.size);
    const int rows = visible_rows(state_.size);
    target_ = Position{std::min(screen.row(), rows - 1), std::min(screen.col(), cols - 1)};
    for (int row = 0; row < rows; ++row) {
      const Look* front = front_row(row);
      const Look* back = back_row(row);
      if (std::equal(back, back + cols, front)) continue;  // the usual row
      int col = 0;
      while (col < cols) {
        if (front[col] == back[col]) {
          ++col;
          continue;
        }
        const int count = run_length(row, col);
        col += put_run(row, col, count);
        if (count == 1 && !is_blank_look(back[col - 1])) col = put_text(row, col, back[col - 1]);
      }
    }
    move_to(target_.row, target_.col, false);
  }

  // After a cell of text, the single cells of text that follow it in the
  // same attributes, each its glyph alone: the cursor stands there and the
  // pen is right, as put_run would find them.
  int put_text(int row, int col, Look previous) {
    const int cols = visible_cols(state_.size);
    Look* front = front_row(row);
    const Look* back = back_row(row);
    const Look attributes = previous & ~kChBits;
    for (; col < cols && front[col] != back[col]; ++col) {
      const Look look = back[col];
      if (is_blank_look(look) || (look & ~kChBits) != attributes) break;
      if (col + 1 < cols && back[col + 1] == look) break;  // a run, which may repeat
      const Cursor& at = state_.cursor;
      if (!at.known || at.wrap_pending || at.at.row != row || at.at.col != col) break;
      if (reaches_last_cell(row, col, 1)) break;
      out_ += glyphs_[cell_of(look).ch];
      open_sgr_ = 0;
      front[col] = look;
      state_.cursor = after_glyphs(row, col + 1);
    }
    return col;
  }

  Look* front_row(int row) const { return front_ + index(row, 0); }
  const Look* back_row(int row) const { return back_ + row * kColumns; }

 private:
  // Where the cursor goes next.
  struct Target {
    Position at;
    bool printing = false;  // to a cell to paint, most likely with a character
  };

  bool colours() const { return traits_.colours != ColourMode::kNone; }
  // Whether erased cells can be painted over in layers of background:
  // erased runs take the pen's background. Eight-colour entries keep the
  // painting row by row, bold and the background of each line in one SGR.
  bool layers() const {
    return traits_.erase_chars && traits_.bce && colours() && traits_.colours != ColourMode::kAnsi8;
  }

  // A blank cell of background `bg` as the terminal shows it.
  Look blank_look(int bg) const {
    const Cell background{0, 0, static_cast<std::uint8_t>(bg), false};
    return kSpaceBits | (bits_of(background) & blank_keeps_);
  }

  // Part of a row to erase at once in one background; none where `bg` < 0.
  struct Stretch {
    int bg = -1;
    int first = 0;
    int end = 0;
    int runs = 0;   // of blanks in its background
    int worth = 0;  // the bytes that erasing it first saves
    // Whether it leads its background's group in a layer, or only joins
    // one that is there anyway.
    bool leads() const { return runs >= 2 && worth > 0; }
    bool joins() const { return worth > 0; }
  };
  // A row as runs: of blanks of one background, or of other cells.
  struct Segment {
    std::uint8_t first;
    std::uint8_t end;
    std::uint8_t bg;  // of a blank run, or of the first cell of another
    bool blank;
  };
  static constexpr std::size_t kMostSegments = 32;
  struct Segments {
    std::array<Segment, kMostSegments> at;
    std::size_t size = 0;  // 0: more runs than that, left to the glyphs
  };

  // Rows of one look, common on a screen, are one run at once.
  void segments_of(int row, Segments& row_runs) const {
    const int cols = visible_cols(state_.size);
    const Look* back = back_row(row);
    row_runs.size = 0;
    if (std::equal(back + 1, back + cols, back)) {
      row_runs.at[row_runs.size++] =
          Segment{0, static_cast<std::uint8_t>(cols), cell_of(back[0]).bg, is_blank_look(back[0])};
      return;
    }
    for (int col = 0; col < cols;) {
      const Look look = back[col];
      const bool blank = is_blank_look(look);
      int end = col + 1;
      if (blank) {
        while (end < cols && back[end] == look) ++end;
      } else {
        while (end < cols && !is_blank_look(back[end])) ++end;
      }
      if (row_runs.size == kMostSegments) {
        row_runs.size = 0;
        return;
      }
      row_runs.at[row_runs.size++] = Segment{
          static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(end), cell_of(look).bg, blank};
      col = end;
    }
  }

  // The row's stretch for underpaint(): its commonest blank background
  // of those not `settled` (a bit each), from the first such blank to the
  // last, where that holds no settled blank, with what erasing it first
  // saves the glyphs after it.
  Stretch stretch_of(const Segments& row, unsigned settled) const {
    std::array<int, kBackgrounds> count{};
    for (std::size_t i = 0; i < row.size; ++i) {
      const Segment& segment = row.at[i];
      if (segment.blank) count[segment.bg] += segment.end - segment.first;
    }
    for (int bg = 0; bg < kBackgrounds; ++bg) {
      if ((settled >> bg & 1U) != 0) count[static_cast<std::size_t>(bg)] = 0;
    }
    const auto most = std::max_element(count.begin(), count.end());
    if (*most == 0) return {};
    const auto bg = static_cast<std::uint8_t>(most - count.begin());
    std::size_t first = 0;
    while (!(row.at[first].blank && row.at[first].bg == bg)) ++first;
    std::size_t last = row.size - 1;
    while (!(row.at[last].blank && row.at[last].bg == bg)) --last;
    for (std::size_t i = first; i <= last; ++i) {
      if (row.at[i].blank && (settled >> row.at[i].bg & 1U) != 0) return {};
    }
    Stretch stretch{bg, row.at[first].first, row.at[last].end, 0, 0};
    weigh(stretch, row, first, last);
    return stretch;
  }

  // What painting the stretch's blanks with the glyphs costs, less what
  // erasing the stretch in its layer and moving over its blanks costs:
  // in the glyph pass a blank run before text is a glyph run, or an erase
  // and the move over it, and costs its background again where the run
  // after it has another; the first run needs no move over it (the move
  // to the text replaces the move to the run), the last no move past it.
  // A stretch of one run would need a move of its own there.
  void weigh(Stretch& stretch, const Segments& row, std::size_t first, std::size_t last) const {
    int by_glyphs = 0;
    int by_layer = static_cast<int>(erase_chars_size(stretch.end - stretch.first)) + kLayerMove;
    for (std::size_t i = first; i <= last; ++i) {
      const Segment& run = row.at[i];
      if (!run.blank || run.bg != stretch.bg) continue;
      const int cells = run.end - run.first;
      const int glyphs = blank_glyphs_size(cells);
      const int erase = static_cast<int>(erase_chars_size(cells));
      if (i == first && i == last) {
        by_glyphs += kRowMove + std::min(glyphs, erase);
      } else if (i == last) {
        by_glyphs += std::min(glyphs, erase);
      } else {
        // Over blanks now in the pen's background: spaces where shorter.
        const int over = std::min(static_cast<int>(forward_size(cells)), cells);
        by_glyphs += row.at[i + 1].bg != stretch.bg ? kSgrSize : 0;
        by_glyphs += i == first ? glyphs : std::min(glyphs, erase + over);
        by_layer += i == first ? 0 : over;
      }
      ++stretch.runs;
    }
    stretch.worth = by_glyphs - by_layer;
  }

  // The bytes of `cells` blanks as glyphs, in the pen.
  int blank_glyphs_size(int cells) const {
    if (!traits_.repeat || cells < 2) return cells;
    return std::min(cells, 1 + static_cast<int>(repeat_size(cells - 1)));
  }

  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>(row * visible_cols(state_.size) + col);
  }

  // The cells from `col` on that look like it, less those at the end that
  // the terminal already shows.
  int run_length(int row, int col) const {
    const Look* front = front_row(row);
    const Look* back = back_row(row);
    const Look first = back[col];
    int end = col + 1;
    while (end < visible_cols(state_.size) && back[end] == first) ++end;
    while (end - 1 > col && front[end - 1] == back[end - 1]) --end;
    return end - col;
  }

  // `count` cells like the one at (row, col) in the fewest bytes: the
  // glyphs themselves, one glyph and a repeat, or an erase for blanks,
  // each with the move on to the next cell to paint that it leaves.
  int put_run(int row, int col, int count) {
    if (reaches_last_cell(row, col, count)) {
      // Left as it is: what the terminal shows there is taken for right,
      // so that later frames do not try again.
      front_row(row)[col + count - 1] = back_row(row)[col + count - 1];
      return count == 1 ? 1 : put_run(row, col, count - 1) + 1;
    }
    const Look look = back_row(row)[col];
    const Cell cell = cell_of(look);
    const bool blank = is_blank_look(look);
    // A blank run looks ahead: it may take the pen of the text after it,
    // and an erase is weighed with the move on to that.
    const Target next = blank ? next_target(row, col + count) : Target{};
    const Cursor before = state_.cursor;
    const bool carried = move_to(row, col, true);
    set_run_pen(cell, blank, next);
    const std::string_view glyph = glyphs_[cell.ch];
    const std::size_t plain = glyph.size() * static_cast<std::size_t>(count);
    // Some terminals repeat only a character of one byte.
    const std::size_t repeat = traits_.repeat && count > 1 && glyph.size() == 1
                                   ? glyph.size() + repeat_size(count - 1)
                                   : plain;
    std::fill_n(front_row(row) + col, count, look);
    const Cursor written = after_glyphs(row, col + count);
    // A character carries a deferred wrap on; an erase needs the move.
    const std::size_t erase_move = carried ? move_size(before, Target{{row, col}, false}) : 0;
    if (erase_is_shorter(row, col, count, erase_move, std::min(plain, repeat), written, next)) {
      if (carried) {
        state_.cursor = before;
        move_to(row, col, false);
      }
      put_erase_chars(out_, count);
      return count;  // the cursor stays where it was
    }
    if (!blank) open_sgr_ = 0;
    if (repeat < plain) {
      out_ += glyph;
      put_repeat(out_, count - 1);
    } else if (glyph.size() == 1) {
      out_.append(static_cast<std::size_t>(count), glyph.front());
    } else {
      for (int i = 0; i < count; ++i) out_ += glyph;
    }
    state_.cursor = written;
    return count;
  }

  // Where the cursor is after glyphs written up to `end` of `row`. After
  // the last column, terminals whose wrap is not deferred differ in what
  // comes next: the next write places the cursor anew.
  Cursor after_glyphs(int row, int end) const {
    if (end < state_.size.cols) return Cursor{{row, end}, true, false};
    if (traits_.deferred_wrap) return Cursor{{row, end - 1}, true, true};
    return Cursor{};
  }

  // Whether blanking the run's `count` cells by an erase (after a move of
  // `move` bytes to the run), with the move on to `next` from where it
  // leaves the cursor, takes fewer bytes than `glyphs` of glyphs and the
  // move on from where they leave it (`written`).
  bool erase_is_shorter(int row, int col, int count, std::size_t move, std::size_t glyphs,
                        const Cursor& written, const Target& next) const {
    const Look look = back_row(row)[col];
    if (!traits_.erase_chars || !is_blank_look(look) || !(traits_.bce || !colours())) {
      return false;
    }
    const std::size_t by_glyphs = glyphs + move_size(written, next);
    const std::size_t erase = move + erase_chars_size(count);
    return erase < by_glyphs &&
           erase + move_size(Cursor{{row, col}, true, false}, next) < by_glyphs;
  }

  // The next cell to paint from (row, col) on, or the screen's cursor when
  // none is left.
  Target next_target(int row, int col) const {
    const int cols = visible_cols(state_.size);
    for (int r = row; r < visible_rows(state_.size); ++r) {
      const Look* front = front_row(r);
      const Look* back = back_row(r);
      int c = r == row ? col : 0;
      if (c == 0 && std::equal(back, back + cols, front)) continue;
      for (; c < cols; ++c) {
        if (front[c] != back[c]) return Target{{r, c}, true};
      }
    }
    return Target{target_, false};
  }

  // The bytes of the move to `next` from `from`, as move_to would send it.
  std::size_t move_size(const Cursor& from, const Target& next) const {
    return plan_move(from, next.at.row, next.at.col, next.printing).size;
  }

  // Whether the run would write the terminal's bottom-right cell where
  // doing so scrolls the screen.
  bool reaches_last_cell(int row, int col, int count) const {
    return traits_.last_cell_scrolls && row == state_.size.rows - 1 &&
           col + count == state_.size.cols;
  }

  // The bytes of the glyphs that show the cells of `row` from `from` up to
  // `to` again as they are, in the current attributes, if they take at
  // most `most`; else kNoRewrite.
  static constexpr std::size_t kNoRewrite = static_cast<std::size_t>(-1);
  std::size_t rewrite_size(int row, int from, int to, std::size_t most) const {
    const Pen& pen = state_.pen;
    if (!pen.reset) return kNoRewrite;
    std::size_t size = 0;
    const Look* front = front_row(row);
    for (int c = from; c < to; ++c) {
      const Look look = front[c];
      const Cell shown = cell_of(look);
      const bool blank = is_blank_look(look);
      size += glyphs_[shown.ch].size();
      if (look == kUnknownLook || size > most ||
          (colours() && (pen.bg != shown.bg || (!blank && pen.fg != shown.fg))) ||
          (!blank && traits_.blink && pen.blink != static_cast<int>(shown.blink))) {
        return kNoRewrite;
      }
    }
    return size > 0 ? size : kNoRewrite;
  }

  // A way for the cursor to get somewhere, and its bytes.
  enum class Way {
    kStay,      // it is there already
    kCarryOn,   // from a deferred wrap: the next character lands there
    kReturn,    // CR
    kRewrite,   // the cells on the way written again
    kForward,   // CUF
    kDown,      // CUD, the column kept
    kUp,        // CUU
    kPosition,  // CUP
  };
  struct Move {
    bool next_line;  // NEL first, then `way` along the row from its start
    Way way;
    std::size_t size;
  };

  // The shortest way from `from` to (row, col). With `printing`, a
  // character is written there next: from a deferred wrap, that character
  // carries on at the next row's start with nothing sent.
  Move plan_move(const Cursor& from, int row, int col, bool printing) const {
    const bool same_row = from.known && from.at.row == row;
    if (same_row && !from.wrap_pending && from.at.col == col) return {false, Way::kStay, 0};
    if (from.wrap_pending && printing && row == from.at.row + 1 && col == 0) {
      return {false, Way::kCarryOn, 0};
    }
    if (same_row && col == 0) return {false, Way::kReturn, 1};
    const std::size_t position = position_size(row, col);
    if (same_row && !from.wrap_pending && col > from.at.col) {
      if (const std::optional<Move> along = plan_along(row, from.at.col, col, position)) {
        return *along;
      }
    }
    Move best{false, Way::kPosition, position};
    if (traits_.vertical && from.known && !from.wrap_pending && col == from.at.col &&
        row != from.at.row) {
      const std::size_t vertical = vertical_size(std::abs(row - from.at.row));
      if (vertical < best.size) best = {false, row > from.at.row ? Way::kDown : Way::kUp, vertical};
    }
    if (traits_.next_line && from.known && row == from.at.row + 1 && best.size > kNextLine.size()) {
      if (col == 0) return {true, Way::kStay, kNextLine.size()};
      if (std::optional<Move> along = plan_along(row, 0, col, best.size - kNextLine.size())) {
        return {true, along->way, kNextLine.size() + along->size};
      }
    }
    return best;
  }

  // Along `row` from `from` to `to` in fewer bytes than `most`: a move
  // forward or the cells again, a tie going to the cells.
  std::optional<Move> plan_along(int row, int from, int to, std::size_t most) const {
    const std::size_t forward = forward_size(to - from);
    const std::size_t cells = rewrite_size(row, from, to, std::min(most, forward));
    if (cells != kNoRewrite) return Move{false, Way::kRewrite, cells};
    if (traits_.forward && forward < most) return Move{false, Way::kForward, forward};
    return std::nullopt;
  }

  // The cursor to (row, col) by the shortest way; whether it carries on
  // from a deferred wrap (`printing`: a character is written there next).
  bool move_to(int row, int col, bool printing) {
    const Move move = plan_move(state_.cursor, row, col, printing);
    int from = move.next_line ? 0 : state_.cursor.at.col;
    if (move.next_line) out_ += kNextLine;
    switch (move.way) {
      case Way::kStay:
      case Way::kCarryOn: break;
      case Way::kReturn: out_ += '\r'; break;
      case Way::kRewrite:
        open_sgr_ = 0;
        for (const Look* front = front_row(row); from < col; ++from) {
          out_ += glyphs_[cell_of(front[from]).ch];
        }
        break;
      case Way::kForward: put_forward(out_, col - from); break;
      case Way::kDown: put_down(out_, row - state_.cursor.at.row); break;
      case Way::kUp: put_up(out_, state_.cursor.at.row - row); break;
      case Way::kPosition: put_position(out_, row, col); break;
    }
    state_.cursor = Cursor{{row, col}, true, false};
    return move.way == Way::kCarryOn;
  }

  // The pen for a run: a blank run whose attributes change anyway also
  // takes those of the text that is painted next in its background, so
  // that one SGR does for both.
  void set_run_pen(const Cell& cell, bool blank, const Target& next) {
    const Pen& pen = state_.pen;
    const bool changes = !pen.reset || (colours() && pen.bg != cell.bg);
    if (blank && changes && next.printing) {
      const Look ahead = back_row(next.at.row)[next.at.col];
      if (!is_blank_look(ahead) && (!colours() || cell_of(ahead).bg == cell.bg)) {
        set_pen(cell_of(ahead), false);
        return;
      }
    }
    set_pen(cell, blank);
  }

  // Bring the terminal's attributes to what `cell` needs; a blank cell
  // needs only its background.
  void set_pen(const Cell& cell, bool blank) {
    Pen& pen = state_.pen;
    const bool joins_open = open_sgr_ != 0 && pen.reset && !(colours() && pen.bg != cell.bg);
    Sgr params;
    const bool resets = !pen.reset;
    if (resets) {
      params.add(kResetParam);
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
      params.add(cell.blink ? kBlinkParam : kSteadyParam);
      pen.blink = cell.blink;
    }
    if (params.empty()) return;
    if (resets && params.size() == kResetAttributes.size()) {
      out_ += traits_.short_reset ? kShortResetAttributes : kResetAttributes;  // as the entry spells it
    } else if (joins_open) {
      // Into the layer's SGR: what lies between takes the background alone.
      std::string sgr;
      params.append_to(sgr);
      // "\e[" params "m" as ";" params, before the open one's "m".
      sgr.replace(0, 2, ";");
      sgr.pop_back();
      out_.insert(open_sgr_ - 1, sgr);
    } else {
      params.append_to(out_);
    }
    open_sgr_ = 0;
  }

  // Eight colours: the bright half is the base colour in bold.
  void add_text_colour(Sgr& params, int colour) {
    if (traits_.colours != ColourMode::kAnsi8) {
      add_colour(params, colour, false);
      return;
    }
    Pen& pen = state_.pen;
    const int bold = traits_.bold && colour >= kFirstBright ? 1 : 0;
    if (pen.bold != bold) {
      params.add(bold ? kBoldParam : kNormalIntensity);
      pen.bold = bold;
    }
    const int base = colour % kFirstBright;
    if (pen.fg >= 0 && pen.fg % kFirstBright == base) return;
    if (traits_.indexed) {
      params.add_indexed(ansi_of(base), false);
    } else {
      params.add(text_param(ansi_of(base)));
    }
  }

  void add_colour(Sgr& params, int colour, bool background) const {
    if (traits_.colours == ColourMode::kTrueColour) {
      const Rgb& rgb = kVga[static_cast<std::size_t>(colour)];
      params.add_direct(rgb.r, rgb.g, rgb.b, background);
      return;
    }
    const int bright = colour >= kFirstBright ? kFirstBright : 0;
    const int ansi = ansi_of(colour - bright) + bright;
    if (traits_.indexed) {
      params.add_indexed(ansi, background);
    } else {
      params.add(background ? background_param(ansi) : text_param(ansi));
    }
  }

  const TerminalTraits& traits_;
  const GlyphTable& glyphs_;
  State& state_;
  std::string& out_;
  Look* front_;
  const Look* back_;
  const Look blank_keeps_;
  Position target_;  // where the screen's cursor is shown
  // Just past a layer's SGR that nothing but erases, moves and blanks have
  // followed: text attributes asked for next join it. 0: none.
  std::size_t open_sgr_ = 0;
};

Renderer::Renderer(TerminalTraits traits, const GlyphTable& glyphs)
    : traits_(traits),
      glyphs_(glyphs),
      blank_keeps_(traits.colours != ColourMode::kNone ? kBgBits : 0),
      ink_keeps_(kChBits | (traits.colours != ColourMode::kNone ? kFgBits | kBgBits : 0) |
                 (traits.blink ? kBlinkBits : 0)) {
  out_.reserve(kFrameReserve);
  prepare_restore();
}

std::string_view Renderer::reset_attributes() const {
  if (!traits_.cursor_addressing) return {};
  return traits_.short_reset ? kShortResetAttributes : kResetAttributes;
}

std::string_view Renderer::restore_bytes() const {
  std::atomic_signal_fence(std::memory_order_acquire);
  const Restore& shown = restore_[static_cast<std::size_t>(restore_shown_)];
  return {shown.bytes.data(), shown.size};
}

// Made in the copy that readers do not see, which then becomes the one
// they see: a handler that comes meanwhile reads the last frame's whole.
void Renderer::prepare_restore() {
  std::string bytes;
  if (traits_.cursor_addressing) {
    bytes = reset_attributes();
    // Both coordinates, as the entry's own cursor addressing sends them.
    put_position(bytes, state_.cursor.at.row, state_.cursor.at.col, true);
  }
  const int next = 1 - restore_shown_;
  Restore& spare = restore_[static_cast<std::size_t>(next)];
  spare.size = bytes.copy(spare.bytes.data(), spare.bytes.size());
  std::atomic_signal_fence(std::memory_order_release);
  restore_shown_ = next;
}

// One tight pass over the whole screen's bytes, which vectorises; the
// rest of the frame compares rows of looks.
void Renderer::look_at(const Screen& screen) {
  static_assert(sizeof back_ == sizeof screen.cells());
  std::memcpy(back_.data(), screen.cells().data(), sizeof back_);
  const Look blank_keeps = blank_keeps_;
  const Look ink_keeps = ink_keeps_;
  for (Look& look : back_) {
    const Look ch = look & kChBits;
    const bool blank = ch == 0 || ch == kSpaceBits;
    look = blank ? kSpaceBits | (look & blank_keeps) : look & ink_keeps;
  }
}

const std::string& Renderer::frame(const Screen& screen, TerminalSize size) {
  out_.clear();
  if (!traits_.cursor_addressing) {
    text_frame(screen, size);
    return out_;
  }
  frame_on_screen(screen, size);
  prepare_restore();
  return out_;
}

void Renderer::frame_on_screen(const Screen& screen, TerminalSize size) {
  if (!state_.painted || !(state_.size == size)) {
    state_ = State{};
    state_.size = size;
    fill_looks(front_.data(), visible_cells(size), kUnknownLook);
  }
  look_at(screen);
  if (!state_.painted) {
    first_frame(screen);
  } else {
    next_frame(screen);
  }
}

const std::string& Renderer::final_frame(const Screen& screen, TerminalSize size) {
  frame(screen, size);
  out_ += reset_attributes();
  forget_attributes();
  return out_;
}

bool Renderer::can_erase() const { return traits_.bce || traits_.colours == ColourMode::kNone; }

// The first frame clears whatever the terminal held before, after setting
// back the scroll region and wrap mode an earlier program may have left
// (a region would make NEL scroll part of the screen, no wrap would pile
// the row's next character on its last column).
void Renderer::first_frame(const Screen& screen) {
  if (traits_.margins) out_ += kWholeScreenMargins;
  if (traits_.wrap_mode && traits_.deferred_wrap) out_ += kAutoWrapOn;
  Painter painter(*this);
  if (can_erase()) {
    const std::array<int, kBackgrounds> blanks = blanks_by_background(back_.data(), state_.size);
    painter.erase(
        static_cast<int>(std::max_element(blanks.begin(), blanks.end()) - blanks.begin()));
  } else {
    painter.blind_erase();
  }
  painter.paint(screen);
  state_.painted = true;
}

// The difference alone, or, where the terminal can erase, a clear and a
// redraw when that leaves fewer cells to paint.
void Renderer::next_frame(const Screen& screen) {
  Painter painter(*this);
  // An erase to the commonest blank background leaves those blanks
  // right, and without colours every blank: worth it when that leaves
  // fewer cells to paint.
  if (can_erase() && changed_cells(kEraseWorth) > kEraseWorth) {
    const std::array<int, kBackgrounds> blanks = blanks_by_background(back_.data(), state_.size);
    const auto most = std::max_element(blanks.begin(), blanks.end());
    const int kept = traits_.colours == ColourMode::kNone
                         ? std::accumulate(blanks.begin(), blanks.end(), 0)
                         : *most;
    const int worth = visible_rows(state_.size) * visible_cols(state_.size) - kept + kEraseWorth;
    if (changed_cells(worth) > worth) painter.erase(static_cast<int>(most - blanks.begin()));
  }
  painter.paint(screen);
}

// The visible cells the terminal shows otherwise than the screen, counted
// only as far as `at_most` and one more: all a threshold needs to know.
int Renderer::changed_cells(int at_most) const {
  int changed = 0;
  const int cols = visible_cols(state_.size);
  const int rows = visible_rows(state_.size);
  for (int row = 0; row < rows; ++row) {
    const Look* front = front_.data() + row * cols;
    const Look* back = back_.data() + row * kColumns;
    if (std::equal(back, back + cols, front)) continue;
    for (int col = 0; col < cols; ++col) {
      changed += front[col] != back[col] ? 1 : 0;
      if (changed > at_most) return changed;
    }
  }
  return changed;
}

// Plain text: the rows down to the last one with text, each without its
// trailing blanks, as far as the terminal's size holds them (a row cut at
// its width, rows below its height left out), so that nothing wraps or
// scrolls; nothing when that text is what the last frame sent.
void Renderer::text_frame(const Screen& screen, TerminalSize size) {
  const int rows = std::max(visible_rows(size), 1);
  const int cols = std::max(visible_cols(size), 1);
  std::string text;
  std::size_t last_text = 0;  // the end of the last row with text
  for (int row = 0; row < rows; ++row) {
    std::size_t end = text.size();
    bool has_text = false;
    for (int col = 0; col < cols; ++col) {
      const std::uint8_t ch = screen.at(row, col).ch;
      text += glyphs_[ch];
      if (!is_blank(ch)) {
        end = text.size();
        has_text = true;
      }
    }
    text.resize(end);
    text += kLineEnd;
    if (has_text) last_text = text.size();
  }
  text.resize(last_text);
  if (text == text_) return;
  text_ = text;
  if (!line_feed_adds_return_) {
    out_ = text;
    return;
  }
  out_.clear();
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, kLineEnd.size(), kLineEnd) == 0) ++at;
    out_ += text[at];
  }
}

}  // namespace console
