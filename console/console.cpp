// The console's one state, and the operations the programs call.
#include "console.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "redirected.h"
#include "terminal.h"

namespace console {

namespace {

// The signals after which the terminal must be handed back before the
// default action ends the program.
constexpr std::array<int, 3> kFatalSignals = {SIGINT, SIGTERM, SIGHUP};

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
  std::array<struct sigaction, kFatalSignals.size()> previous{};
  std::array<bool, kFatalSignals.size()> handled{};
  bool finished = false;

  State(std::unique_ptr<Terminal> tty, bool console_stdout, RedirectedStdout out)
      : terminal(std::move(tty)), stdout_is_console(console_stdout), redirected(std::move(out)) {}
};

// The console's single state: made on first use, handed back at exit.
State* g_console = nullptr;

void on_fatal_signal(int signo) {
  if (g_console != nullptr && g_console->terminal) g_console->terminal->restore_from_signal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signo, &fallback, nullptr);
  // Still blocked while we are here: the default action follows our return.
  raise(signo);
}

void install_signal_handlers(State& state) {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    struct sigaction old {};
    if (sigaction(kFatalSignals[i], nullptr, &old) != 0) continue;
    // A signal the parent chose to ignore stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction ours {};
    ours.sa_handler = on_fatal_signal;
    sigemptyset(&ours.sa_mask);
    for (int other : kFatalSignals) sigaddset(&ours.sa_mask, other);
    if (sigaction(kFatalSignals[i], &ours, &state.previous[i]) == 0) state.handled[i] = true;
  }
}

void restore_signal_handlers(State& state) {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (state.handled[i]) sigaction(kFatalSignals[i], &state.previous[i], nullptr);
    state.handled[i] = false;
  }
}

// Hand the terminal back and let out what standard output still holds.
void finish(State& state) {
  if (state.finished) return;
  state.finished = true;
  if (state.terminal) {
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
  std::unique_ptr<Terminal> terminal = Terminal::open_controlling();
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

void console_write(const std::string& text) {
  Screen& screen = console().screen;
  for (char byte : text) screen.console_put(static_cast<std::uint8_t>(byte));
}

void stdout_write(const std::string& text) {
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

// The whole pause, however many signals with handlers interrupt it.
void wait_seconds(unsigned seconds) {
  timespec left{static_cast<time_t>(seconds), 0};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

}  // namespace

void clrscr() { console().screen.clear(); }

void textcolor(int c) { console().screen.set_textcolor(c); }

void textbackground(int c) { console().screen.set_textbackground(c); }

void cprintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = format(fmt, args);
  va_end(args);
  console_write(text);
}

void cputs(const std::string& text) { console_write(text); }

void printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = format(fmt, args);
  va_end(args);
  stdout_write(text);
}

void sleep(unsigned seconds) {
  State& state = console();
  if (state.terminal) state.terminal->show(state.screen);
  if (state.pause) {
    state.pause(seconds);
  } else {
    wait_seconds(seconds);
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
