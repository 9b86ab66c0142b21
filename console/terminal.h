// The controlling terminal while a program runs: its file descriptor, its
// modes, and the renderer that shows the screen model on it.
#pragma once

#include <termios.h>

#include <atomic>
#include <memory>
#include <string_view>

#include "render.h"

namespace console {

// How the environment says colours are shown: NO_COLOR (set, non-empty)
// turns them off; COLORTERM "truecolor" or "24bit" asks for exact ones.
ColourMode colour_mode(const char* colorterm, const char* no_color);

// Colours, bce and character set as the environment describes the terminal.
TerminalTraits traits_from_environment();

// Write all of `bytes`, across partial writes and interruptions; a failing
// descriptor loses the rest.
void write_all(int fd, std::string_view bytes);

class Terminal {
 public:
  // The process's controlling terminal, or null when it has none.
  static std::unique_ptr<Terminal> open_controlling();

  // Takes ownership of `fd`, a terminal.
  Terminal(int fd, TerminalTraits traits, GlyphTable glyphs);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int fd() const { return fd_; }
  // Whether `other` is a descriptor on this same terminal device.
  bool is_same_device(int other) const;

  // Typed keys are no longer echoed; lines and signals work as before, and
  // the keys stay queued for whoever reads next. The modes are saved.
  void silence_echo();
  // One frame, in one write.
  void show(const Screen& screen);
  // The last frame, attributes reset, saved modes back.
  void finish(const Screen& screen);
  // For a fatal signal's handler: attributes reset, cursor where the last
  // frame left it, saved modes back. Async-signal-safe.
  void restore_from_signal() const;

 private:
  TerminalSize size() const;

  int fd_;
  Renderer renderer_;
  termios saved_{};
  bool modes_saved_ = false;
  // The last frame's cursor as row * kColumns + col, for the handler.
  std::atomic<int> cursor_{0};
};

}  // namespace console
