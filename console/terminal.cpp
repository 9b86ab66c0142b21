// SPDX-License-Identifier: MIT
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "terminfo.h"

namespace console {

namespace {

constexpr const char* kControllingTerminal = "/dev/tty";
// At exit, how long a terminal that is not ready may take for each write.
constexpr std::chrono::milliseconds kExitPatience{1000};
constexpr int kRetryStepMs = 10;

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

ColourMode colour_mode(const char* colorterm, const char* no_color) {
  if (is_set(no_color)) return ColourMode::kNone;
  if (is_set(colorterm) &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::kTrueColour;
  }
  return ColourMode::kAnsi16;
}

TerminalTraits traits_from_environment() {
  const ColourMode wanted = colour_mode(std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
  const char* term = std::getenv("TERM");
  if (!is_set(term)) return traits_from_terminfo(std::nullopt, wanted);
  return traits_from_terminfo(
      find_terminal(term, terminfo_dirs(std::getenv("TERMINFO"), std::getenv("HOME"),
                                        std::getenv("TERMINFO_DIRS"))),
      wanted);
}

bool write_all(int fd, std::string_view bytes, std::chrono::milliseconds patience) {
  auto waits_left = patience.count() / kRetryStepMs;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waits_left > 0) {
      --waits_left;
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, kRetryStepMs);
      continue;
    }
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::unique_ptr<Terminal> Terminal::open() {
  int fd = ::open(kControllingTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
  // A session without a terminal of its own (setsid) that still writes to
  // one: that one is where the user looks.
  if (fd < 0 && ::isatty(STDOUT_FILENO)) fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return std::make_unique<Terminal>(fd, traits_from_environment(),
                                    make_glyph_table(terminal_codeset()));
}

Terminal::Terminal(int fd, TerminalTraits traits, const GlyphTable& glyphs)
    : fd_(fd), renderer_(traits, glyphs) {}

Terminal::~Terminal() { ::close(fd_); }

bool Terminal::is_same_device(int other) const {
  if (!::isatty(other)) return false;
  // Both the controlling terminal of one session: /dev/tty itself has a
  // device number of its own, not that of the terminal it stands for.
  const pid_t session = ::tcgetsid(fd_);
  if (session != -1 && session == ::tcgetsid(other)) return true;
  struct stat mine {};
  struct stat theirs {};
  return ::fstat(fd_, &mine) == 0 && ::fstat(other, &theirs) == 0 &&
         mine.st_rdev == theirs.st_rdev;
}

void Terminal::silence_echo() {
  if (::tcgetattr(fd_, &saved_) != 0) return;
  modes_saved_ = true;
  quiet_ = saved_;
  quiet_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  // TCSANOW: keys typed so far stay queued, nothing is flushed.
  ::tcsetattr(fd_, TCSANOW, &quiet_);
}

void Terminal::silence_again() const {
  if (!modes_saved_) return;
  // Continued in the background (bg): the modes are the shell's now.
  const pid_t foreground = ::tcgetpgrp(fd_);
  if (foreground != -1 && foreground != ::getpgrp()) return;
  ::tcsetattr(fd_, TCSANOW, &quiet_);
}

TerminalSize Terminal::size() const {
  winsize ws{};
  if (::ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
    return TerminalSize{};  // a terminal that does not say: the PC screen
  }
  return TerminalSize{ws.ws_row, ws.ws_col};
}

bool Terminal::show(const Screen& screen) { return show(screen, std::chrono::milliseconds{0}); }

bool Terminal::show(const Screen& screen, std::chrono::milliseconds patience) {
  const bool whole = write_all(fd_, renderer_.frame(screen, size()), patience);
  if (!whole) renderer_.invalidate();
  return whole;
}

void Terminal::finish(const Screen& screen) {
  // The last frame and the reset in one write; should the frame not get
  // through whole, the reset is tried once more on its own.
  if (!write_all(fd_, renderer_.final_frame(screen, size()), kExitPatience)) {
    renderer_.invalidate();
    write_all(fd_, renderer_.reset_attributes(), kExitPatience);
  }
  if (modes_saved_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

void Terminal::restore_from_signal() const {
  write_all(fd_, renderer_.restore_bytes());
  if (modes_saved_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

}  // namespace console
