// SPDX-License-Identifier: MIT
// The terminal the console is shown on while a program runs: its file
// descriptor, its modes, and the renderer that shows the screen model on it.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "console/render.h"

namespace console {

// How the environment says colours are shown: NO_COLOR (set, non-empty)
// turns them off; COLORTERM "truecolor" or "24bit" asks for exact ones.
ColourMode colour_mode(const char* colorterm, const char* no_color);

// The entry `term` is drawn by: its terminfo entry `found` where there is
// one. Without one (a name the database lacks, or no database at all, as
// in FreeBSD's base system, which keeps termcap only), "dumb" gets an
// entry with no capabilities, plain text lines as its own entry gives; any
// other name gets none, an ANSI terminal with 16 colours and no bce.
std::optional<Capabilities> entry_or_fallback(std::string_view term,
                                              std::optional<Capabilities> found);

// Colours, bce and character set as the environment describes the terminal.
TerminalTraits traits_from_environment();

// The size to draw for where the terminal reports none (0x0, as serial
// consoles do): LINES and COLUMNS where each is a positive number, the PC
// screen's 25 rows and 80 columns otherwise. Either may be null (unset).
TerminalSize size_from_environment(const char* lines, const char* columns);

class Terminal {
 public:
  // At exit, how long a terminal that is not ready may take for each
  // write; standard output, redirected, gets as long for each.
  static constexpr std::chrono::milliseconds kExitPatience{1000};

  // The process's controlling terminal; without one, standard output where
  // that is a terminal; null when there is neither. Opened on a
  // description of its own and non-blocking, so that a terminal whose
  // output is stopped (Ctrl-S) is waited for with signals let in.
  static std::unique_ptr<Terminal> open();

  // Takes ownership of `fd`, a terminal. With `waits_for_room`, a full
  // terminal is waited for as long as it takes while the program runs;
  // otherwise a frame that does not get through at once is given up.
  // Either way the last frame at exit waits at most a second. `unreported`
  // is the size drawn for while the terminal reports none. Without
  // `modes_ours` (not the process's controlling terminal: another
  // session's, whose shell sets its modes when it likes) the modes are
  // never changed.
  Terminal(int fd, TerminalTraits traits, const GlyphTable& glyphs, bool waits_for_room = false,
           TerminalSize unreported = {}, bool modes_ours = true);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Whether `other` is a descriptor on this same terminal device, however
  // this terminal was found.
  bool is_same_device(int other) const;

  // Whether the terminal is this process's to use now: the process is in
  // its foreground (or it is not the process's controlling terminal, with
  // no jobs to take turns), and it has not hung up. Async-signal-safe.
  bool in_foreground() const;
  // Whether what was last shown is on view: in the foreground, and no
  // write has failed since.
  bool seen() const;

  // When in the foreground: the modes are saved and typed keys are no
  // longer echoed; lines and signals work as before, and the keys stay
  // queued for whoever reads next. Nothing when they are taken already,
  // or are not the program's to change. Async-signal-safe.
  void take();
  // One frame. A frame that does not get through whole, or not at all
  // because the terminal is not ours now, makes the next one repaint
  // everything; false then. While the terminal is waited for, the signal
  // mask is `wait_mask` (if given), so that held-back signals act then.
  bool show(const Screen& screen, const sigset_t* wait_mask = nullptr);
  // The last frame and attributes reset, when the terminal is ours now;
  // the saved modes back, also in the background, where the modes on the
  // terminal are still the ones the program set (someone who changed them
  // since owns them).
  void finish(const Screen& screen, const sigset_t* wait_mask = nullptr);
  // Someone else drew on the terminal: the next frame repaints everything
  // (plain text only where it changed).
  void invalidate() { renderer_.invalidate(Renderer::Shown::kDrawnOver); }

  // For a signal's handler: attributes reset, cursor where the last frame
  // left it, when the terminal is ours now; saved modes back as finish
  // gives them.
  // Gives up at once on a terminal whose output is stopped.
  // Async-signal-safe.
  void restore_from_signal();
  // For a signal's handler, after a stop or a continue: when in the
  // foreground, the terminal is taken again, its modes re-read if someone
  // changed them meanwhile. Async-signal-safe.
  void take_again();

 private:
  TerminalSize size() const;
  bool send(std::string_view bytes, const sigset_t* wait_mask, bool at_exit);
  void hand_modes_back();

  int fd_;
  // The process's group, asked once: after its program has started, only
  // the process itself could move to another, and it never does.
  pid_t group_;
  Renderer renderer_;
  bool waits_for_room_;
  TerminalSize unreported_;
  bool modes_ours_;
  termios saved_{};
  termios quiet_{};
  // The modes are ours (quiet_) and saved_ is owed back. An int, not a
  // bool: exchanging a single byte takes a library call on some CPUs
  // (riscv64), which a signal's handler must not need.
  std::atomic<int> modes_taken_{0};
  // Counts the times the terminal was taken again: a frame under way
  // when it changes is given up.
  std::atomic<int> takings_{0};
  // A frame is part-way out: a handler first cancels any sequence it cut.
  std::atomic<bool> in_flight_{false};
  // A write failed for another reason than a full terminal: hung up.
  std::atomic<bool> lost_{false};
  bool last_whole_ = false;
};

}  // namespace console
