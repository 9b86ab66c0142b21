// SPDX-License-Identifier: MIT
// A program running in a real pseudo-terminal of exactly 80x25, read by a
// real terminal emulator (tmux), each test with servers of its own.
//
// Two tmux servers per terminal. The "run" server owns the pane the program
// runs in: keys go there, and the cursor and its visibility are read
// there. The "view" server runs an ordinary tmux client attached to that
// pane, and its own pane is what gets captured. The detour is needed
// because capture-pane (tmux 3.3) leaves out every cell after a row's last
// written one, and so loses the colour of cells that were erased with a
// background colour (bce) and never written: exactly what a program
// clearing the screen in its colours leaves. The client draws every cell
// as it shows it, on a terminal without bce, so in the view pane every
// coloured cell is a written one.
//
// The program runs under `sh`, which afterwards records its exit status,
// runs any commands the test asked for, and the terminal modes (`stty -a`),
// then sleeps: the pane stays alive, so the screen, cursor and modes are
// exactly what the program left to the shell.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/capture.h"
#include "tests/support/files.h"

namespace e2e {

// How long any wait may last before the test gives up.
constexpr std::chrono::seconds kPatience{20};

struct Launch {
  std::vector<std::string> program;  // argv
  std::filesystem::path directory;   // the working directory
  std::string term = "xterm-256color";
  std::vector<std::string> environment;  // more NAME=value, e.g. COLORTERM=truecolor
  std::string stdout_to;                 // redirect standard output to this file
  std::string afterwards;                // sh commands run in the pane after the program
};

// What the shell saw when the program ended.
struct Ending {
  int status = -1;   // exit status, or 128 + signal
  std::string stty;  // `stty -a` afterwards, run on the same terminal
};

class Terminal {
 public:
  explicit Terminal(const Launch& launch);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The screen as the emulator shows it now, with the program's cursor.
  TermScreen look() const;

  // The program's own pane as tmux captures it, without the viewing
  // client: exact only for terminals without bce, whose every coloured
  // cell is a written one; its size is whatever the pane has now.
  TermScreen look_at_pane() const;

  // Looks every 50 ms until `done` holds or patience runs out, or, with
  // `stop_at_end`, until the program has ended; returns the last look.
  TermScreen await(const std::function<bool(const TermScreen&)>& done,
                   bool stop_at_end = false) const;
  // The same with the program's own pane (see look_at_pane).
  TermScreen await_pane(const std::function<bool(const TermScreen&)>& done,
                        bool stop_at_end = false) const;

  // Looks until the screen renders as `expected` (see e2e::render) and
  // returns that rendering; otherwise the one that came closest, so that
  // the comparison the test makes shows a meaningful difference.
  std::string await_rendering(const std::string& expected,
                              const std::function<std::string(const TermScreen&)>& rendering,
                              bool stop_at_end) const;

  // Once the program and the commands after it are done.
  std::optional<Ending> ending() const;
  Ending await_ending() const;  // throws when patience runs out

  // The program's process id, once it has started.
  int program_pid() const;

  void type(const std::string& literal) const;  // send-keys -l
  void press(const std::string& key) const;     // send-keys, e.g. "Enter"

  // Runs `command > file` at the shell the program is, `file` being in the
  // folder the shell runs in (the command names it alone), and waits until
  // it holds a whole line; its text. The file goes first, so that what an
  // earlier command wrote there cannot pass for this one's.
  std::string written_by(const std::string& command, const std::filesystem::path& file) const;

  // The program's window takes this size, as if the user dragged it.
  void resize(int cols, int rows) const;

  // What tmux says the pane's size is, "80x25".
  std::string pane_size() const;

 private:
  void start(const Launch& launch);
  void stop() const;
  std::string tmux(const std::string& socket, const std::vector<std::string>& args) const;
  TermScreen with_cursor(TermScreen screen) const;
  TermScreen await_looks(const std::function<TermScreen()>& look_now,
                         const std::function<bool(const TermScreen&)>& done,
                         bool stop_at_end) const;

  support::TempDir probe_scratch_;
  std::filesystem::path probe_;  // configuration, status, pid and stty files
  std::string run_socket_;
  std::string view_socket_;
  std::vector<std::string> socket_files_;
  std::vector<std::string> tmux_environment_;
};

}  // namespace e2e
