// SPDX-License-Identifier: MIT
// Turns the screen model into the bytes that show it on a terminal. The
// renderer remembers what the terminal shows and sends only the difference:
// a cursor move only where the next cell is not the one the terminal's
// cursor stands on, attributes only when they change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/charset.h"
#include "console/capabilities.h"
#include "console/screen.h"

namespace console {

struct TerminalSize {
  int rows = kRows;
  int cols = kColumns;
  bool operator==(const TerminalSize&) const = default;
};

struct Position {
  int row = 0;  // 0-based
  int col = 0;
};

class Renderer {
 public:
  Renderer(TerminalTraits traits, const GlyphTable& glyphs);

  // The bytes of one frame: they bring the terminal from what it shows to
  // `screen` (the part that fits in `size`, at the top-left) and leave the
  // terminal's cursor at the screen's cursor. A new size forgets what the
  // terminal shows. The result lives until the next call.
  const std::string& frame(const Screen& screen, TerminalSize size);

  // The same, then the attributes reset: the last bytes of a run, in one
  // piece. The terminal's attributes are unknown afterwards.
  const std::string& final_frame(const Screen& screen, TerminalSize size);

  // Forget the terminal's attributes after someone else reset them.
  void forget_attributes() { state_.pen = Pen{}; }

  // Whether the terminal's output processing turns a line feed into CR LF
  // (POSIX `opost` with `onlcr`): plain text lines then end in a line feed
  // alone, so that exactly CR LF arrives. Unknown, they end in CR LF.
  // Async-signal-safe.
  void set_line_feed_adds_return(bool adds) { line_feed_adds_return_ = adds; }

  // The bytes that reset the terminal's attributes; none on a terminal
  // without escape sequences.
  std::string_view reset_attributes() const;
  // For a signal's handler: the bytes that reset the attributes and put
  // the cursor where the last frame left it; none on a terminal without
  // escape sequences. Made after each frame, in a buffer of the
  // renderer's own, so reading them is async-signal-safe.
  std::string_view restore_bytes() const;
  // The most bytes restore_bytes() holds.
  static constexpr std::size_t kMaxRestoreBytes = 32;

  // Why the terminal may no longer show what the frames sent.
  enum class Shown {
    kLost,       // a frame did not reach it whole
    kDrawnOver,  // someone else drew on it (a shell while stopped, a resize)
  };
  // The next frame repaints all. Text printed without cursor addressing is
  // never drawn over, only scrolled on, so after kDrawnOver it is not sent
  // again unless it changes.
  void invalidate(Shown why) {
    state_.painted = false;
    if (why == Shown::kLost) text_.clear();
  }

 private:
  // The attributes the terminal draws with; kUnknown where we cannot tell.
  struct Pen {
    bool reset = false;  // SGR 0 sent since we last lost track
    int fg = -1;
    int bg = -1;
    int blink = -1;
    int bold = -1;
  };
  // A cell as this terminal shows it, in a Cell's four bytes: blanks keep
  // their background alone, and a terminal without colours or blink drops
  // those. Cells that look alike have the same Look, so that whole rows
  // compare as plain memory.
  using Look = std::uint32_t;

  // Where the terminal's cursor stands, as far as we know.
  struct Cursor {
    Position at;
    bool known = false;
    // Past the last column of `at.row`, the wrap deferred until the next
    // character (am with xenl); `at` holds the last column.
    bool wrap_pending = false;
  };
  struct State {
    TerminalSize size;
    Pen pen;
    Cursor cursor;
    bool painted = false;  // a first frame has cleared the terminal
  };
  class Painter;

  // The restore bytes: two copies, one shown to readers while the other is
  // made.
  struct Restore {
    std::array<char, kMaxRestoreBytes> bytes{};
    std::size_t size = 0;
  };
  void prepare_restore();
  void frame_on_screen(const Screen& screen, TerminalSize size);
  bool can_erase() const;
  int changed_cells(int at_most) const;
  void look_at(const Screen& screen);
  void first_frame(const Screen& screen);
  void next_frame(const Screen& screen);
  void text_frame(const Screen& screen, TerminalSize size);

  TerminalTraits traits_;
  GlyphTable glyphs_;
  State state_;
  // What the blanks and the other cells keep of a Cell's bytes.
  Look blank_keeps_;
  Look ink_keeps_;
  // What the terminal shows: its visible part of the screen, row by row,
  // in the first rows * columns.
  std::array<Look, kRows * kColumns> front_;
  // The screen's looks, for the frame being painted: kRows by kColumns.
  std::array<Look, kRows * kColumns> back_;
  std::string out_;
  std::string text_;  // the last text frame, without escape sequences
  bool line_feed_adds_return_ = false;
  std::array<Restore, 2> restore_{};
  volatile int restore_shown_ = 0;
};

}  // namespace console
