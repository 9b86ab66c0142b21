// SPDX-License-Identifier: MIT
// The console's one state, and the operations the programs call.
#include "console.h"

#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

#include "redirected.h"
#include "terminal.h"
#include "testing.h"

namespace console {

namespace {

// The signals whose default action ends the program: the terminal is
// handed back before that action goes ahead.
constexpr std::array kFatalSignals = {
    SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,
    SIGILL,  SIGTRAP, SIGSYS,  SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
    SIGXCPU, SIGPIPE, SIGXFSZ,
#ifdef SIGPWR  // not on every system
    SIGPWR,
#endif
};
// The signals that stop the program: the terminal is handed back first,
// and taken again after the stop.
constexpr std::array kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};
// The signals after which the screen is presented again.
constexpr std::array kRepaintSignals = {SIGCONT, SIGWINCH};
constexpr std::size_t kHandledCount =
    kFatalSignals.size() + kStopSignals.size() + kRepaintSignals.size();
constexpr long long kNanosPerSecond = 1'000'000'000;

struct State {
  Screen screen;
  // The terminal the screen is shown on; null when there is none, and then
  // console writes change only the model.
  std::unique_ptr<Terminal> terminal;
  // Standard output lands on the screen, not in `redirected`.
  bool stdout_is_console = false;
  RedirectedStdout redirected;
  // Replaces the real wait when set.
  std::function<void(unsigned)> pause;
  // The console's signals, held back while a frame goes out; and the
  // handlers ours replaced.
  sigset_t handled{};
  std::array<struct sigaction, kHandledCount> previous{};
  std::array<int, kHandledCount> previous_of{};
  std::size_t previous_count = 0;
  // Set by handlers: the terminal shows something else now.
  volatile sig_atomic_t repaint = 0;
  // Time spent stopped so far, which pauses do not count.
  std::atomic<long long> stopped_nanos{0};
  bool finished = false;

  State(std::unique_ptr<Terminal> tty, bool console_stdout, RedirectedStdout out)
      : terminal(std::move(tty)), stdout_is_console(console_stdout), redirected(std::move(out)) {
    sigemptyset(&handled);
  }
};

// The console's single state: made on first use, handed back at exit.
State* g_console = nullptr;

long long monotonic_nanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

// Blocks the console's signals while it lives: a handler never sees a
// frame half sent or a cursor not yet recorded.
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

void set_default_action(int signo) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signo, &fallback, nullptr);
}

void on_fatal_signal(int signo) {
  if (g_console != nullptr && g_console->terminal) g_console->terminal->restore_from_signal();
  set_default_action(signo);
  // Still blocked while we are here: the default action follows our return,
  // with the status and core the system gives it.
  raise(signo);
}

// After a stop, or a stop the system refused: the terminal is ours again.
void take_terminal_back(State& state) {
  if (state.terminal) state.terminal->silence_again();
  state.repaint = 1;
}

void on_stop_signal(int signo) {
  const int saved_errno = errno;
  State* state = g_console;
  if (state != nullptr && state->terminal) state->terminal->restore_from_signal();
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
  if (state != nullptr) {
    state->stopped_nanos += monotonic_nanos() - stopped_at;
    take_terminal_back(*state);
  }
  errno = saved_errno;
}

void on_continue(int /*signo*/) {
  const int saved_errno = errno;
  if (g_console != nullptr) take_terminal_back(*g_console);
  errno = saved_errno;
}

void on_resize(int /*signo*/) {
  if (g_console != nullptr) g_console->repaint = 1;
}

// Ours for `signo` in one call, the action it replaced kept for the end.
void handle(State& state, int signo, void (*handler)(int), bool keep_ignored) {
  struct sigaction ours {};
  ours.sa_handler = handler;
  ours.sa_mask = state.handled;
  ours.sa_flags = SA_RESTART;
  struct sigaction old {};
  if (sigaction(signo, &ours, &old) != 0) return;
  // A signal the parent chose to ignore stays ignored.
  if (keep_ignored && old.sa_handler == SIG_IGN) {
    sigaction(signo, &old, nullptr);
    return;
  }
  state.previous[state.previous_count] = old;
  state.previous_of[state.previous_count] = signo;
  ++state.previous_count;
}

void install_signal_handlers(State& state) {
  for (int signo : kFatalSignals) sigaddset(&state.handled, signo);
  for (int signo : kStopSignals) sigaddset(&state.handled, signo);
  for (int signo : kRepaintSignals) sigaddset(&state.handled, signo);
  // Held back meanwhile: an ignored signal that comes while it is briefly
  // ours is discarded when it is ignored again, never handled.
  SignalGuard guard(state.handled);
  for (int signo : kFatalSignals) handle(state, signo, on_fatal_signal, true);
  for (int signo : kStopSignals) handle(state, signo, on_stop_signal, true);
  handle(state, SIGCONT, on_continue, false);
  handle(state, SIGWINCH, on_resize, false);
}

void restore_signal_handlers(State& state) {
  for (std::size_t i = 0; i < state.previous_count; ++i) {
    sigaction(state.previous_of[i], &state.previous[i], nullptr);
  }
  state.previous_count = 0;
}

void present(State& state) {
  if (!state.terminal) return;
  SignalGuard guard(state.handled);
  if (state.repaint != 0) {
    state.repaint = 0;
    state.terminal->forget_shown();
  }
  state.terminal->show(state.screen);
}

// Hand the terminal back and let out what standard output still holds.
void finish(State& state) {
  if (state.finished) return;
  state.finished = true;
  if (state.terminal) {
    // Signals that come meanwhile act once the terminal is handed back.
    SignalGuard guard(state.handled);
    if (state.repaint != 0) state.terminal->forget_shown();
    state.terminal->finish(state.screen);
    restore_signal_handlers(state);
    state.terminal.reset();
  }
  // After the terminal: a reader that went away cannot stop its restoring.
  state.redirected.flush();
}

void finish_at_exit() {
  if (g_console != nullptr) finish(*g_console);
}

// The state stays allocated after it is finished: whatever runs later in
// the exit still finds a console, one that changes only its model.
void install(State* state) {
  const bool first = g_console == nullptr;
  if (!first) {
    finish(*g_console);
    delete g_console;
  }
  g_console = state;
  if (first) std::atexit(finish_at_exit);
}

State* open_real_console() {
  std::unique_ptr<Terminal> terminal = Terminal::open();
  const bool console_stdout = terminal && terminal->is_same_device(STDOUT_FILENO);
  auto sink = [](const std::string& bytes) { write_all(STDOUT_FILENO, bytes); };
  auto* state = new State(std::move(terminal), console_stdout,
                          RedirectedStdout(sink, kStdoutBufferSize));
  if (state->terminal) {
    state->terminal->silence_echo();
    install_signal_handlers(*state);
  }
  return state;
}

State& console() {
  if (g_console == nullptr) install(open_real_console());
  return *g_console;
}

std::string format(const char* fmt, va_list args) {
  constexpr std::size_t kFirstTry = 256;
  std::string text(kFirstTry, '\0');
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(text.data(), text.size(), fmt, args);
  if (length < 0) {
    va_end(again);
    return {};
  }
  if (static_cast<std::size_t>(length) >= text.size()) {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, again);
  }
  va_end(again);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

void console_write(std::string_view text) { console().screen.console_write(text); }

void stdout_write(std::string_view text) {
  State& state = console();
  if (!state.stdout_is_console) {
    state.redirected.write(text);
    return;
  }
  for (char byte : text) {
    if (byte == '\n') state.screen.stdout_put('\r');
    state.screen.stdout_put(static_cast<std::uint8_t>(byte));
  }
}

timespec as_timespec(long long nanos) {
  return timespec{static_cast<time_t>(nanos / kNanosPerSecond),
                  static_cast<long>(nanos % kNanosPerSecond)};
}

// The whole pause, however many signals interrupt it and however long the
// program spends stopped meanwhile. The console's signals are let in only
// while waiting, so that none slips between a look at `repaint` and the
// wait.
void wait_seconds(State& state, unsigned seconds) {
  SignalGuard guard(state.handled);
  const long long stopped_before = state.stopped_nanos;
  const long long end = monotonic_nanos() + static_cast<long long>(seconds) * kNanosPerSecond;
  for (;;) {
    if (state.repaint != 0) present(state);
    const long long left = end + (state.stopped_nanos - stopped_before) - monotonic_nanos();
    if (left <= 0) return;
    const timespec wait = as_timespec(left);
    pselect(0, nullptr, nullptr, nullptr, &wait, &guard.before());
  }
}

// Most writes are plain text, or strings put together: a format that
// converts nothing but strings as they stand ("%s", and "%%") needs no
// formatting.
bool is_plain(const char* fmt) {
  for (const char* at = std::strchr(fmt, '%'); at != nullptr; at = std::strchr(at + 2, '%')) {
    if (at[1] != 's' && at[1] != '%') return false;
  }
  return true;
}

// What a plain format makes of `args`, piece by piece, as the C library's
// formatting would.
void write_plain(const char* fmt, va_list args, void (*write)(std::string_view)) {
  const char* text = fmt;
  for (const char* at = std::strchr(fmt, '%'); at != nullptr; at = std::strchr(text, '%')) {
    if (at > text) write(std::string_view(text, static_cast<std::size_t>(at - text)));
    if (at[1] == '%') {
      write("%");
    } else {
      const char* string = va_arg(args, const char*);
      write(string != nullptr ? string : "(null)");
    }
    text = at + 2;
  }
  if (*text != '\0') write(text);
}

}  // namespace

void clrscr() { console().screen.clear(); }

void textcolor(int c) { console().screen.set_textcolor(c); }

void textbackground(int c) { console().screen.set_textbackground(c); }

void cprintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  if (is_plain(fmt)) {
    write_plain(fmt, args, console_write);
  } else {
    console_write(format(fmt, args));
  }
  va_end(args);
}

void cputs(const std::string& text) { console_write(text); }

void printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  if (is_plain(fmt)) {
    write_plain(fmt, args, stdout_write);
  } else {
    stdout_write(format(fmt, args));
  }
  va_end(args);
}

void present() { present(console()); }

void sleep(unsigned seconds) {
  State& state = console();
  present(state);
  if (state.pause) {
    state.pause(seconds);
  } else {
    wait_seconds(state, seconds);
  }
}

bool on_terminal() { return console().terminal != nullptr; }

const Screen& screen() { return console().screen; }

void detach_for_test(Detached setup) {
  // Tests see each write's bytes at once, already in text mode.
  auto* state = new State(nullptr, setup.stdout_is_console,
                          RedirectedStdout(std::move(setup.stdout_sink), 0));
  state->pause = std::move(setup.pause);
  install(state);
}

}  // namespace console
