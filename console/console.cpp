// SPDX-License-Identifier: MIT
// The console's one state, and the operations the programs call.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/backend.h"
#include "system/environment.h"
#include "system/text_mode.h"
#include "console/redirected.h"
#include "console/state.h"

namespace console {

namespace {

// Set to anything but the empty string: no pause waits.
constexpr const char* kNoPauseVariable = "GRIDLET_NO_PAUSE";

// The console's single state: made on first use, handed back at exit.
State* g_console = nullptr;

void present(State& state) {
  if (state.display) state.display->present(state.screen);
}

// Hand the display back and let out what standard output still holds;
// `exiting` when the process ends next.
void finish(State& state, bool exiting) {
  if (state.finished) return;
  state.finished = true;
  if (state.display) {
    state.display->finish(state.screen, exiting);
    state.display.reset();
  }
  // After the display: a reader that went away cannot stop its restoring.
  state.redirected.flush();
}

void finish_at_exit() {
  if (g_console != nullptr) finish(*g_console, true);
}

std::unique_ptr<State> open_real_console() {
  std::unique_ptr<Display> display = Display::open();
  const bool console_stdout = display && display->shows_stdout();
  auto sink = [](const std::string& bytes) { write_stdout(bytes); };
  auto state = std::make_unique<State>(std::move(display), console_stdout,
                                       RedirectedStdout(sink, kStdoutBufferSize));
  state->skip_pauses = sys::is_set(std::getenv(kNoPauseVariable));
  return state;
}

}  // namespace

// The state stays allocated after it is finished: whatever runs later in
// the exit still finds a console, one that changes only its model.
void install(std::unique_ptr<State> state) {
  const bool first = g_console == nullptr;
  if (!first) {
    finish(*g_console, false);
    delete g_console;
  }
  g_console = state.release();
  if (first) std::atexit(finish_at_exit);
}

State& console() {
  if (g_console == nullptr) install(open_real_console());
  return *g_console;
}

Display* current_display() { return g_console != nullptr ? g_console->display.get() : nullptr; }

namespace {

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
  sys::text_mode::write(text, [&state](std::string_view piece) {
    for (const char byte : piece) state.screen.stdout_put(static_cast<std::uint8_t>(byte));
  });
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

void withhold_stdout() { console().redirected.withhold(); }

bool show() {
  State& state = console();
  present(state);
  return state.display && state.display->seen();
}

void sleep(unsigned seconds) {
  State& state = console();
  present(state);
  if (state.skip_pauses) return;
  if (state.display) {
    state.display->wait(state.screen, seconds);
  } else {
    wait_undisplayed(seconds);
  }
}

}  // namespace console
