// SPDX-License-Identifier: MIT
// The terminal the console is shown on while a program runs: its file
// descriptor, its modes, and the renderer that shows the screen model on it.
#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <string_view>

#include "render.h"

namespace console {

// How the environment says colours are shown: NO_COLOR (set, non-empty)
// turns them off; COLORTERM "truecolor" or "24bit" asks for exact ones.
ColourMode colour_mode(const char* colorterm, const char* no_color);

// Colours, bce and character set as the environment describes the terminal.
TerminalTraits traits_from_environment();

// Write all of `bytes`, across partial writes and interruptions. A
// descriptor that is not ready (EAGAIN) gets up to `patience` to become
// so; a failing one loses the rest. True when every byte went out.
// Async-signal-safe.
bool write_all(int fd, std::string_view bytes,
               std::chrono::milliseconds patience = std::chrono::milliseconds{0});

class Terminal {
 public:
  // The process's controlling terminal; without one, standard output where
  // that is a terminal; null when there is neither.
  static std::unique_ptr<Terminal> open();

  // Takes ownership of `fd`, a terminal.
  Terminal(int fd, TerminalTraits traits, const GlyphTable& glyphs);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Whether `other` is a descriptor on this same terminal device, however
  // this terminal was found.
  bool is_same_device(int other) const;

  // Typed keys are no longer echoed; lines and signals work as before, and
  // the keys stay queued for whoever reads next. The modes are saved.
  void silence_echo();
  // One frame, in one write. A frame that does not get through whole makes
  // the next one repaint everything; false then.
  bool show(const Screen& screen);
  // The last frame, attributes reset, saved modes back; a terminal that is
  // not ready gets a moment before a write is given up.
  void finish(const Screen& screen);
  // Someone else drew on the terminal: the next frame repaints everything
  // (plain text only where it changed).
  void forget_shown() { renderer_.drawn_over(); }

  // For a signal's handler: attributes reset, cursor where the last frame
  // left it, saved modes back. Async-signal-safe.
  void restore_from_signal() const;
  // For a signal's handler, after a stop: echo silenced again, unless the
  // terminal now belongs to another job. Async-signal-safe.
  void silence_again() const;

 private:
  TerminalSize size() const;
  bool show(const Screen& screen, std::chrono::milliseconds patience);

  int fd_;
  Renderer renderer_;
  termios saved_{};
  termios quiet_{};
  bool modes_saved_ = false;
};

}  // namespace console
