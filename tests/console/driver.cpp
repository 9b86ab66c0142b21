// SPDX-License-Identifier: MIT
// A small program on the console for the tests that run one in a real
// pseudo-terminal. It draws a marker line, then, by its argument:
//   return   returns from main
//   exit1    calls exit(1)
//   wait     shows the screen, then waits for the go signal, the first
//            real-time one (other signals arrive meanwhile)
//   keys     as wait; after the console has handed the terminal back it
//            reports the echo mode and the line typed meanwhile
//   pause    pauses one second on the console, then returns
//   linger   pauses a minute on the console (a signal ends it)
//   nomemory shows the screen, then runs out of memory
//   late     returns from main; once the console has handed the terminal
//            back at exit, a SIGTERM arrives
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "console/console.h"

namespace {

void report(const std::string& text) {
  if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) std::_Exit(3);
}

// Registered before the console's first use, so it runs after the
// console's own exit handler.
void report_terminal_after_exit() {
  termios modes{};
  ::tcgetattr(STDIN_FILENO, &modes);
  std::string text = (modes.c_lflag & ECHO) ? "[echo on]" : "[echo off]";
  char line[64] = {};
  pollfd ready{STDIN_FILENO, POLLIN, 0};
  if (::poll(&ready, 1, 0) > 0) {
    const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
    if (got > 0) line[got] = '\0';
  }
  text += "[queued ";
  text += line;
  text += "]";
  report(text);
}

// Registered before the console's first use, so it runs after the
// console's own exit handler.
void terminate_after_exit() { ::raise(SIGTERM); }

constexpr unsigned kLingerSeconds = 60;

sigset_t go_signal() {
  sigset_t go;
  sigemptyset(&go);
  sigaddset(&go, SIGRTMIN);
  return go;
}

void wait_for_go() {
  const sigset_t go = go_signal();
  int signo = 0;
  sigwait(&go, &signo);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "return";
  const sigset_t go = go_signal();
  sigprocmask(SIG_BLOCK, &go, nullptr);
  if (mode == "keys") std::atexit(report_terminal_after_exit);
  if (mode == "late") std::atexit(terminate_after_exit);

  console::clrscr();
  console::textcolor(14);
  console::textbackground(1);
  console::cprintf("driver ready");
  console::printf("\n+");
  console::textbackground(0);
  if (mode == "exit1") std::exit(1);
  if (mode == "wait" || mode == "keys") {
    console::sleep(0);
    wait_for_go();
  }
  if (mode == "pause") console::sleep(1);
  if (mode == "linger") console::sleep(kLingerSeconds);
  if (mode == "nomemory") {
    console::show();
    // Uncaught, as it would be from deep in a program.
    throw std::bad_alloc();
  }
  return 0;
}
