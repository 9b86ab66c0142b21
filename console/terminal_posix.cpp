// SPDX-License-Identifier: MIT
#include "console/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "system/environment.h"
#include "system/jobs.h"
#include "system/write_posix.h"
#include "console/terminfo.h"

namespace console {

namespace {

constexpr const char* kControllingTerminal = "/dev/tty";
// In a signal's handler, how long a terminal that is not ready may take
// for the restoring bytes: a terminal whose output is stopped must not keep
// the program from ending.
constexpr std::chrono::milliseconds kSignalPatience{100};
constexpr char kCancelSequence = '\x18';

using sys::is_set;

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace

ColourMode colour_mode(const char* colorterm, const char* no_color) {
  if (is_set(no_color)) return ColourMode::kNone;
  if (is_set(colorterm) &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::kTrueColour;
  }
  return ColourMode::kAnsi16;
}

std::optional<Capabilities> entry_or_fallback(std::string_view term,
                                              std::optional<Capabilities> found) {
  if (!found && term == "dumb") return Capabilities{};
  return found;
}

TerminalTraits traits_from_environment() {
  const ColourMode wanted = colour_mode(std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
  const char* term = std::getenv("TERM");
  if (!is_set(term)) return traits_from_terminfo(std::nullopt, wanted);
  return traits_from_terminfo(
      entry_or_fallback(
          term, find_terminal(term, terminfo_dirs(std::getenv("TERMINFO"), std::getenv("HOME"),
                                                  std::getenv("TERMINFO_DIRS")))),
      wanted);
}

namespace {

// A positive decimal number and nothing else, or 0.
int positive_number(const char* text) {
  if (!is_set(text)) return 0;
  const char* end = text + std::strlen(text);
  int value = 0;
  const auto [last, error] = std::from_chars(text, end, value);
  return error == std::errc() && last == end && value > 0 ? value : 0;
}

}  // namespace

TerminalSize size_from_environment(const char* lines, const char* columns) {
  TerminalSize size;
  if (const int rows = positive_number(lines); rows > 0) size.rows = rows;
  if (const int cols = positive_number(columns); cols > 0) size.cols = cols;
  return size;
}

std::unique_ptr<Terminal> Terminal::open() {
  int fd = ::open(kControllingTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  const bool controlling = fd >= 0;
  // A session without a terminal of its own (setsid) that still writes to
  // one: that one is where the user looks. Opened again by name where it
  // can be, so that its non-blocking mode is not the shell's too.
  if (fd < 0 && ::isatty(STDOUT_FILENO)) {
    if (const char* name = ::ttyname(STDOUT_FILENO)) {
      fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    }
  }
  const bool own_description = fd >= 0;
  if (fd < 0 && ::isatty(STDOUT_FILENO)) fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return std::make_unique<Terminal>(
      fd, traits_from_environment(), make_glyph_table(terminal_codeset()), own_description,
      size_from_environment(std::getenv("LINES"), std::getenv("COLUMNS")), controlling);
}

Terminal::Terminal(int fd, TerminalTraits traits, const GlyphTable& glyphs, bool waits_for_room,
                   TerminalSize unreported, bool modes_ours)
    : fd_(fd),
      group_(sys::own_group()),
      renderer_(traits, glyphs),
      waits_for_room_(waits_for_room),
      unreported_(unreported),
      modes_ours_(modes_ours) {}

Terminal::~Terminal() { ::close(fd_); }

bool Terminal::is_same_device(int other) const {
  if (!::isatty(other)) return false;
  // Both the controlling terminal of one session: /dev/tty itself has a
  // device number of its own, not that of the terminal it stands for.
  const pid_t session = sys::terminal_session(fd_);
  if (session != -1 && session == sys::terminal_session(other)) return true;
  struct stat mine {};
  struct stat theirs {};
  return ::fstat(fd_, &mine) == 0 && ::fstat(other, &theirs) == 0 && mine.st_rdev == theirs.st_rdev;
}

bool Terminal::in_foreground() const {
  const int saved_errno = errno;
  const pid_t foreground = sys::foreground_group(fd_);
  // ENOTTY: not the process's controlling terminal, so no job control
  // shares it out; EIO: hung up.
  const bool ours = foreground == -1 ? errno == ENOTTY : foreground == group_;
  errno = saved_errno;
  return ours;
}

bool Terminal::seen() const { return last_whole_ && !lost_ && in_foreground(); }

void Terminal::take() {
  // Taken already: saved_ holds the modes owed back, not ours.
  if (modes_taken_ != 0 || !modes_ours_) return;
  if (!in_foreground() || ::tcgetattr(fd_, &saved_) != 0) return;
  renderer_.set_line_feed_adds_return((saved_.c_oflag & OPOST) != 0 &&
                                      (saved_.c_oflag & ONLCR) != 0);
  quiet_ = saved_;
  quiet_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  // TCSANOW: keys typed so far stay queued, nothing is flushed.
  ::tcsetattr(fd_, TCSANOW, &quiet_);
  modes_taken_ = 1;
}

void Terminal::take_again() {
  if (!in_foreground()) return;  // continued in the background (bg)
  ++takings_;
  termios now{};
  // Modes not ours, or not as we left them: someone changed them while
  // the program was stopped (by a signal it could not catch), and those
  // are the ones to hand back.
  if (modes_taken_ == 0 || ::tcgetattr(fd_, &now) != 0 || !same_modes(now, quiet_)) {
    modes_taken_ = 0;
    take();
  } else {
    ::tcsetattr(fd_, TCSANOW, &quiet_);
  }
}

// Only over the modes the program set: another program on the terminal
// (the shell that took the foreground back, a pager beside the program)
// may have saved ours as its own and set others since, and those are its
// to hand back. Called with the console's signals held, which SIGTTOU is
// one of, so that this works from the background too.
void Terminal::hand_modes_back() {
  if (modes_taken_.exchange(0) == 0) return;
  termios now{};
  if (::tcgetattr(fd_, &now) == 0 && same_modes(now, quiet_)) ::tcsetattr(fd_, TCSANOW, &saved_);
}

TerminalSize Terminal::size() const {
  winsize ws{};
  // A size the terminal reports wins; one that does not say is drawn at
  // LINES x COLUMNS where those are set, else as the PC screen.
  if (::ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return unreported_;
  return TerminalSize{ws.ws_row, ws.ws_col};
}

namespace {

// What a frame being sent holds on to: it goes on while the terminal stays
// the process's, taken no further time since the frame began.
struct FrameOwnership {
  const Terminal* terminal;
  const std::atomic<int>* takings;
  int takings_at_start;
};

bool still_owned(const void* context) {
  const auto* owned = static_cast<const FrameOwnership*>(context);
  return owned->takings->load() == owned->takings_at_start && owned->terminal->in_foreground();
}

}  // namespace

bool Terminal::send(std::string_view bytes, const sigset_t* wait_mask, bool at_exit) {
  const FrameOwnership owned{this, &takings_, takings_.load()};
  sys::WriteRules rules;
  // At exit a stalled terminal (Ctrl-S) must not keep the program from
  // ending, however long it would be waited for meanwhile.
  rules.patience = at_exit           ? kExitPatience
                   : waits_for_room_ ? sys::kWaitForever
                                     : std::chrono::milliseconds{0};
  rules.wait_mask = wait_mask;
  rules.carry_on = still_owned;
  rules.context = &owned;
  in_flight_ = true;
  int reason = 0;
  const bool whole = sys::write_all(fd_, bytes, reason, rules);
  in_flight_ = false;
  if (!whole && reason != EAGAIN && reason != ECANCELED) lost_ = true;
  errno = reason;
  return whole;
}

bool Terminal::show(const Screen& screen, const sigset_t* wait_mask) {
  last_whole_ = false;
  if (!in_foreground()) {
    // Someone else's screen now: ours is painted whole when it is back.
    renderer_.invalidate(Renderer::Shown::kLost);
    return false;
  }
  const std::string& frame = renderer_.frame(screen, size());
  last_whole_ = send(frame, wait_mask, false);
  if (!last_whole_) renderer_.invalidate(Renderer::Shown::kLost);
  return last_whole_;
}

void Terminal::finish(const Screen& screen, const sigset_t* wait_mask) {
  // Ending in the background: the screen is the shell's, and so are the
  // modes unless they are still the ones set here (the group lost the
  // foreground without a stop: the script that started it ended).
  if (!in_foreground()) {
    hand_modes_back();
    return;
  }
  // The last frame and the reset in one write. A frame cut short by a stop
  // is sent whole again once the terminal is back; one that does not get
  // through otherwise leaves the reset to be tried on its own.
  bool whole = send(renderer_.final_frame(screen, size()), wait_mask, true);
  while (!whole && errno == ECANCELED && in_foreground()) {
    renderer_.invalidate(Renderer::Shown::kLost);
    whole = send(renderer_.final_frame(screen, size()), wait_mask, true);
  }
  if (!whole && in_foreground()) {
    renderer_.invalidate(Renderer::Shown::kLost);
    send(renderer_.reset_attributes(), wait_mask, true);
  }
  hand_modes_back();
}

void Terminal::restore_from_signal() {
  if (!in_foreground()) {
    hand_modes_back();
    return;
  }
  const std::string_view restore = renderer_.restore_bytes();
  if (modes_taken_ != 0 && !restore.empty()) {
    // A frame cut part-way may have left a sequence open: CAN ends it.
    char bytes[Renderer::kMaxRestoreBytes + 1];
    std::size_t count = 0;
    if (in_flight_) bytes[count++] = kCancelSequence;
    const std::size_t kept = std::min(restore.size(), Renderer::kMaxRestoreBytes);
    for (std::size_t i = 0; i < kept; ++i) bytes[count++] = restore[i];
    sys::WriteRules rules;
    rules.patience = kSignalPatience;
    int ignored = 0;
    sys::write_all(fd_, std::string_view(bytes, count), ignored, rules);
  }
  hand_modes_back();
}

}  // namespace console
