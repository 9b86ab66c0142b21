// SPDX-License-Identifier: MIT
// The console on a POSIX terminal: the controlling terminal as the
// display, the signals that stop, continue, resize and end the program,
// and the pause that waits through them.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "console/backend.h"
#include "system/clock.h"
#include "system/write_posix.h"
#include "console/terminal.h"

namespace console {

namespace {

using sys::monotonic_nanos;

// The signals whose default action ends the program: the terminal is
// handed back before that action goes ahead. The real-time signals, whose
// numbers are known only when the program runs, are added to these.
constexpr std::array kFatalSignals = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGABRT,   SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP,
    SIGSYS,    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGXFSZ,
#ifdef SIGPWR  // not on every system
    SIGPWR,
#endif
#ifdef SIGIO  // SIGPOLL where it is the same signal
    SIGIO,
#elif defined(SIGPOLL)
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The signals that stop the program: the terminal is handed back first,
// and taken again after the stop.
constexpr std::array kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};
// The signals after which the screen is presented again.
constexpr std::array kRepaintSignals = {SIGCONT, SIGWINCH};
constexpr long long kNanosPerSecond = 1'000'000'000;

// The real-time signals, first to last, whose numbers are known only when
// the program runs; an empty range where the system has none (macOS).
struct SignalRange {
  int first = 1;
  int last = 0;
  std::size_t size() const { return last < first ? 0 : static_cast<std::size_t>(last - first + 1); }
};
SignalRange real_time_signals() {
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  return SignalRange{SIGRTMIN, SIGRTMAX};
#else
  return SignalRange{};
#endif
}

// How often a pause in the background looks whether the terminal is the
// process's again.
constexpr long long kBackgroundLook = kNanosPerSecond / 10;

timespec as_timespec(long long nanos) {
  return timespec{static_cast<time_t>(nanos / kNanosPerSecond),
                  static_cast<long>(nanos % kNanosPerSecond)};
}

// Blocks the console's signals while it lives, but for the waits it lets
// them in: a handler never sees a frame half made or a cursor not yet
// recorded, and meets a frame half sent only while the terminal is waited
// for, which the terminal knows.
class SignalGuard {
 public:
  explicit SignalGuard(const sigset_t& signals) { sigprocmask(SIG_BLOCK, &signals, &before_); }
  ~SignalGuard() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
  const sigset_t& before() const { return before_; }

 private:
  sigset_t before_{};
};

class TerminalDisplay final : public Display {
 public:
  TerminalDisplay(std::unique_ptr<Terminal> terminal, bool stdout_on_terminal);
  ~TerminalDisplay() override;

  bool shows_stdout() const override { return stdout_on_terminal_; }
  bool seen() const override { return terminal_->seen(); }
  void present(const Screen& screen) override;
  void wait(const Screen& screen, unsigned seconds) override;
  void finish(const Screen& screen, bool exiting) override;

  // For the handlers.
  bool finished() const { return finished_; }
  Terminal& terminal() const { return *terminal_; }
  void ask_repaint() { repaint_ = 1; }
  void count_stopped(long long nanos) { stopped_nanos_ += nanos; }

 private:
  void install_signal_handlers();
  void handle(int signo, void (*handler)(int), bool keep_ignored);
  void restore_signal_handlers(bool all);
  void present_holding_signals(const Screen& screen, const sigset_t& wait_mask);

  std::unique_ptr<Terminal> terminal_;
  bool stdout_on_terminal_;
  // The console's signals, held back while a frame is made and sent, let
  // in while a full terminal is waited for; and the handlers ours replaced.
  sigset_t handled_{};
  std::vector<std::pair<int, struct sigaction>> previous_;
  // Set by handlers: the terminal shows something else now.
  volatile sig_atomic_t repaint_ = 0;
  // Time spent stopped so far, which pauses do not count.
  std::atomic<long long> stopped_nanos_{0};
  // Handed back: handlers of ours still in place act as the defaults.
  std::atomic<bool> finished_{false};
  // The first frame has taken the terminal; later takings are the
  // handlers' and the background wait's.
  bool taken_ = false;
};

// The display the handlers act on, if it is this platform's and not yet
// handed back.
TerminalDisplay* shown() {
  auto* display = static_cast<TerminalDisplay*>(current_display());
  return display != nullptr && !display->finished() ? display : nullptr;
}

void set_default_action(int signo) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signo, &fallback, nullptr);
}

void on_fatal_signal(int signo) {
  if (TerminalDisplay* display = shown()) display->terminal().restore_from_signal();
  set_default_action(signo);
  // Still blocked while we are here: the default action follows our return,
  // with the status and core the system gives it.
  raise(signo);
}

// After a stop, or a stop the system refused: the terminal is ours again.
void take_terminal_back(TerminalDisplay& display) {
  display.terminal().take_again();
  display.ask_repaint();
}

void on_stop_signal(int signo) {
  const int saved_errno = errno;
  TerminalDisplay* display = shown();
  if (display != nullptr) display->terminal().restore_from_signal();
  struct sigaction ours {};
  sigaction(signo, nullptr, &ours);
  set_default_action(signo);
  const long long stopped_at = monotonic_nanos();
  raise(signo);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signo);
  // The stop happens here; an orphaned process group never stops, and the
  // program carries on as after a return from one.
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
  sigaction(signo, &ours, nullptr);
  if (display != nullptr) {
    display->count_stopped(monotonic_nanos() - stopped_at);
    take_terminal_back(*display);
  }
  errno = saved_errno;
}

void on_continue(int /*signo*/) {
  const int saved_errno = errno;
  if (TerminalDisplay* display = shown()) take_terminal_back(*display);
  errno = saved_errno;
}

void on_resize(int /*signo*/) {
  if (TerminalDisplay* display = shown()) display->ask_repaint();
}

// The terminal's modes are left alone here: they are first changed by the
// first frame, once the handlers are in place and can find this display.
TerminalDisplay::TerminalDisplay(std::unique_ptr<Terminal> terminal, bool stdout_on_terminal)
    : terminal_(std::move(terminal)), stdout_on_terminal_(stdout_on_terminal) {
  sigemptyset(&handled_);
  install_signal_handlers();
}

TerminalDisplay::~TerminalDisplay() {
  if (!finished_) restore_signal_handlers(true);
}

// Ours for `signo` in one call, the action it replaced kept for the end.
void TerminalDisplay::handle(int signo, void (*handler)(int), bool keep_ignored) {
  struct sigaction ours {};
  ours.sa_handler = handler;
  ours.sa_mask = handled_;
  ours.sa_flags = SA_RESTART;
  struct sigaction old {};
  if (sigaction(signo, &ours, &old) != 0) return;
  // A signal the parent chose to ignore stays ignored.
  if (keep_ignored && old.sa_handler == SIG_IGN) {
    sigaction(signo, &old, nullptr);
    return;
  }
  previous_.emplace_back(signo, old);
}

void TerminalDisplay::install_signal_handlers() {
  const SignalRange real_time = real_time_signals();
  for (int signo : kFatalSignals) sigaddset(&handled_, signo);
  for (int signo = real_time.first; signo <= real_time.last; ++signo) sigaddset(&handled_, signo);
  for (int signo : kStopSignals) sigaddset(&handled_, signo);
  for (int signo : kRepaintSignals) sigaddset(&handled_, signo);
  previous_.reserve(kFatalSignals.size() + kStopSignals.size() + kRepaintSignals.size() +
                    real_time.size());
  // Held back meanwhile: an ignored signal that comes while it is briefly
  // ours is discarded when it is ignored again, never handled.
  SignalGuard guard(handled_);
  for (int signo : kFatalSignals) handle(signo, on_fatal_signal, true);
  for (int signo = real_time.first; signo <= real_time.last; ++signo) {
    handle(signo, on_fatal_signal, true);
  }
  for (int signo : kStopSignals) handle(signo, on_stop_signal, true);
  handle(SIGCONT, on_continue, false);
  handle(SIGWINCH, on_resize, false);
}

// The actions ours replaced; without `all`, only those that were more than
// the default: with no display to act on, ours do just what the default
// does (end, stop, continue or nothing), so the process that ends next
// is spared a call for each.
void TerminalDisplay::restore_signal_handlers(bool all) {
  for (const auto& [signo, action] : previous_) {
    if (all || (action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != SIG_DFL) {
      sigaction(signo, &action, nullptr);
    }
  }
  previous_.clear();
}

// With the console's signals held back by the caller; `wait_mask` lets
// them in while the terminal is waited for.
void TerminalDisplay::present_holding_signals(const Screen& screen, const sigset_t& wait_mask) {
  // The first frame takes the terminal: from the moment echo goes off, a
  // signal that ends or stops the program finds handlers that can hand it
  // back (before, they could not yet find this display).
  if (!taken_) {
    taken_ = true;
    terminal_->take();
  }
  if (repaint_ != 0) {
    repaint_ = 0;
    terminal_->invalidate();
  }
  terminal_->show(screen, &wait_mask);
}

void TerminalDisplay::present(const Screen& screen) {
  SignalGuard guard(handled_);
  present_holding_signals(screen, guard.before());
}

// The whole pause, however many signals interrupt it and however long the
// program spends stopped meanwhile. The console's signals are let in only
// while waiting, so that none slips between a look at `repaint_` and the
// wait.
void TerminalDisplay::wait(const Screen& screen, unsigned seconds) {
  SignalGuard guard(handled_);
  const long long stopped_before = stopped_nanos_;
  const long long end = monotonic_nanos() + static_cast<long long>(seconds) * kNanosPerSecond;
  for (;;) {
    if (repaint_ != 0) present_holding_signals(screen, guard.before());
    const long long left = end + (stopped_nanos_ - stopped_before) - monotonic_nanos();
    if (left <= 0) return;
    // A shell brings a running background job to the foreground (fg)
    // without a signal: in the background the wait looks now and then.
    const bool in_background = !terminal_->in_foreground();
    const timespec wait = as_timespec(in_background ? std::min(left, kBackgroundLook) : left);
    sys::sleep_letting_in(wait, &guard.before());
    if (in_background && terminal_->in_foreground()) take_terminal_back(*this);
  }
}

void TerminalDisplay::finish(const Screen& screen, bool exiting) {
  // Signals that come meanwhile act once the terminal is handed back, or
  // while it is waited for: stopped output must not keep them out.
  SignalGuard guard(handled_);
  if (repaint_ != 0) terminal_->invalidate();
  terminal_->finish(screen, &guard.before());
  finished_ = true;
  restore_signal_handlers(!exiting);
}

}  // namespace

std::unique_ptr<Display> Display::open() {
  std::unique_ptr<Terminal> terminal = Terminal::open();
  if (!terminal) return nullptr;
  const bool stdout_on_terminal = terminal->is_same_device(STDOUT_FILENO);
  return std::make_unique<TerminalDisplay>(std::move(terminal), stdout_on_terminal);
}

void wait_undisplayed(unsigned seconds) {
  const long long end = monotonic_nanos() + static_cast<long long>(seconds) * kNanosPerSecond;
  for (long long left = end - monotonic_nanos(); left > 0; left = end - monotonic_nanos()) {
    const timespec wait = as_timespec(left);
    nanosleep(&wait, nullptr);
  }
}

// Held, not ignored: the process ends soon after, the signal a failed write
// raised left pending and never acted on.
void fail_writes_to_closed_pipes() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipe, nullptr);
}

// A reader that has gone away (EPIPE) loses the rest, never the exit status.
// A descriptor left non-blocking by the parent is waited for as a slow
// terminal is at exit, rather than the text dropped at the first EAGAIN.
void write_stdout(std::string_view bytes) {
  sys::WriteRules rules;
  rules.hold_signals = true;
  rules.patience = Terminal::kExitPatience;
  int ignored = 0;
  sys::write_all(STDOUT_FILENO, bytes, ignored, rules);
}

}  // namespace console
