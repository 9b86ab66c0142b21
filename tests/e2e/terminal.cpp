// SPDX-License-Identifier: MIT
#include "tests/e2e/terminal.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/e2e/process.h"

namespace e2e {

namespace {

// Runs a program in an 80x25 tmux pane on one server and shows that session through a client
// attached from a pane on a second server. Keys, resizing and cursor queries go to the first;
// look() captures the second, so it sees what a client really draws. The pane's script leaves its
// pid, exit status and terminal modes as files in the probe directory, and the methods learn of
// start and end by polling those. Both servers must be up, the program's first, before the other
// methods can be used.
constexpr std::chrono::milliseconds kPollInterval{50};
constexpr const char* kRunSession = "e2e";
constexpr const char* kViewSession = "view";
constexpr const char* kWidth = "80";
constexpr const char* kHeight = "25";
constexpr const char* kExpectedSize = "80x25";
// The terminal type the viewing client draws for: no bce, so it writes
// every coloured cell out.
constexpr const char* kViewTerm = "tmux-256color";
// How long the shell lingers after the program: longer than any test, and
// short enough that servers of a killed test go away by themselves.
constexpr const char* kLingerSeconds = "300";

// The pane's shell. $1 is the probe directory, the rest is the program.
// No core files: a program ended by a signal is a case under test. The
// program runs in a shell of its own that first records its pid. The
// shell keeps its own error output off the screen meanwhile: it would
// report a program ended by a signal there.
// STDOUT and AFTER are replaced by the launch's redirection and commands.
constexpr const char* kPaneScript = R"(probe=$1; shift
ulimit -c 0 2>/dev/null
exec 3>&2 2>/dev/null
sh -c 'echo $$ > "$0/pid"; exec "$@" 2>&3 3>&-' "$probe" "$@" STDOUT
echo $? > "$probe/status.part"
exec 2>&3 3>&-
AFTER
stty -a > "$probe/stty" 2>&1
mv "$probe/status.part" "$probe/status"
exec sleep LINGER
)";

// Changes the first occurrence only, and returns the text as it was when there is none.
std::string replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each marker is replaced at its first occurrence, in the order it stands in the script, so text
// put in early must not contain a later marker.
std::string pane_script(const Launch& launch) {
  std::string script = kPaneScript;
  // The redirection takes standard output alone: the inner shell points the program's errors at
  // descriptor 3, which is still the pane.
  script = replace(script, "STDOUT",
                   launch.stdout_to.empty() ? "" : "> " + shell_quote(launch.stdout_to));
  // These commands run after the exit status is saved but before status.part is renamed, so
  // ending() reports nothing until they are done, and the recorded modes are those they leave.
  script = replace(script, "AFTER", launch.afterwards.empty() ? ":" : launch.afterwards);
  return replace(script, "LINGER", kLingerSeconds);
}

// With tmux's status line on, one of the 25 rows would go to it and the size checks in start()
// would fail.
std::string configuration(const std::string& term) {
  return "set -g status off\n"
         "set -g remain-on-exit off\n"
         "set -g default-terminal \"" +
         term +
         "\"\n"
         "set -g history-limit 0\n"
         // Let the viewing client pass 24-bit colours through as they are.
         "set -as terminal-features \",tmux-256color:RGB\"\n";
}

// The pid keeps test processes apart and the counter keeps sockets of one process apart: in
// process 4711 the first two calls could give e2e-4711-1-run and e2e-4711-2-view.
std::string unique_socket(const char* role) {
  static std::atomic<int> counter{0};
  return "e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + role;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The predicate is tried before the clock is looked at, so it runs at least once, and once more
// after the last sleep. A slow predicate can overrun the deadline, as it is not interrupted.
template <typename Predicate>
bool poll_until(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

// Characters in the same places: how close a rendering is to the expected.
std::size_t likeness(const std::string& a, const std::string& b) {
  // Compares bytes over the shorter length: "abcd" against "abxd!" gives 3. A character inserted
  // early shifts the rest and costs most of the score.
  std::size_t same = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) same += a[i] == b[i];
  return same;
}

}  // namespace

// PATH must stay first and HOME second in tmux_environment_, because start() picks them by index.
Terminal::Terminal(const Launch& launch)
    : probe_(probe_scratch_.path()),
      run_socket_(unique_socket("run")),
      view_socket_(unique_socket("view")),
      tmux_environment_{"PATH=" + environment_value("PATH", "/usr/bin:/bin"),
                        "HOME=" + environment_value("HOME", "/")} {
  // A failed start would otherwise leave its servers running.
  try {
    start(launch);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws.
    stop();
    throw;
  }
}

void Terminal::start(const Launch& launch) {
  const std::filesystem::path run_conf = probe_ / "run.conf";
  const std::filesystem::path view_conf = probe_ / "view.conf";
  support::write_bytes(run_conf, configuration(launch.term));
  support::write_bytes(view_conf, configuration(kViewTerm));

  // Nothing of the developer's environment reaches the program.
  std::vector<std::string> pane = {"env", "-i", tmux_environment_[0], tmux_environment_[1],
                                   "TERM=" + launch.term};
  // Coming after PATH, HOME and TERM, the launch's own variables win where a name is repeated.
  pane.insert(pane.end(), launch.environment.begin(), launch.environment.end());
  // After the script, "e2e" becomes $0 and the probe directory $1; what follows the script's shift
  // is the program. tmux runs several arguments directly, without a shell, so the program's words
  // need no quoting.
  pane.insert(pane.end(), {"sh", "-c", pane_script(launch), "e2e", probe_.string()});
  pane.insert(pane.end(), launch.program.begin(), launch.program.end());

  // The -f is an option of tmux itself, read only when a server starts, so it stands before the
  // command name and in the first call on this socket.
  std::vector<std::string> session = {
      "-f", run_conf.string(), "new-session", "-d",        "-x", kWidth,
      "-y", kHeight,           "-s",          kRunSession, "-c", launch.directory.string(),
      "--"};
  session.insert(session.end(), pane.begin(), pane.end());
  tmux(run_socket_, session);
  // Recorded at once, so that stop() can remove the file even if a later step throws.
  socket_files_.push_back(trimmed(tmux(run_socket_, {"display", "-p", "#{socket_path}"})));
  if (const std::string size = pane_size(); size != kExpectedSize) {
    throw std::runtime_error("the program's pane is " + size + ", not 80x25");
  }

  // The inner env -i also drops the TMUX variable that the viewing server sets in its pane; with
  // it, tmux would refuse to attach a session inside another.
  tmux(view_socket_, {"-f",
                      view_conf.string(),
                      "new-session",
                      "-d",
                      "-x",
                      kWidth,
                      "-y",
                      kHeight,
                      "-s",
                      kViewSession,
                      "--",
                      "env",
                      "-i",
                      tmux_environment_[0],
                      tmux_environment_[1],
                      std::string("TERM=") + kViewTerm,
                      "tmux",
                      "-u",
                      "-L",
                      run_socket_,
                      "attach-session",
                      "-t",
                      kRunSession});
  socket_files_.push_back(trimmed(tmux(view_socket_, {"display", "-p", "#{socket_path}"})));
  const std::string view_size = trimmed(
      tmux(view_socket_, {"display", "-p", "-t", kViewSession, "#{pane_width}x#{pane_height}"}));
  if (view_size != kExpectedSize) {
    throw std::runtime_error("the viewing pane is " + view_size + ", not 80x25");
  }
  // new-session returns before the client in its pane has attached; without this wait an early
  // look() could capture an empty pane.
  const bool attached = poll_until([&] {
    return !trimmed(tmux(run_socket_, {"list-clients", "-t", kRunSession})).empty();
  });
  if (!attached) throw std::runtime_error("the viewing client never attached");
}

Terminal::~Terminal() { stop(); }

// Runs in the destructor and while another exception is being handled, so none may escape. A
// failing kill-server only gives a status, which is ignored, so a server that never started does
// no harm.
void Terminal::stop() const {
  for (const std::string& socket : {view_socket_, run_socket_}) {
    try {
      run({"tmux", "-L", socket, "kill-server"}, tmux_environment_);
    } catch (const std::exception&) {
      // Nothing more can be done; the server ends with its pane's shell.
    }
  }
  // tmux leaves its socket file behind.
  for (const std::string& file : socket_files_) ::unlink(file.c_str());
}

// Each call is a new tmux client that is waited for, and any non-zero status throws. `args` must
// not be empty, since the message uses its first element.
std::string Terminal::tmux(const std::string& socket, const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"tmux", "-u", "-L", socket};
  argv.insert(argv.end(), args.begin(), args.end());
  const Finished done = run(argv, tmux_environment_);
  if (done.status != 0) {
    throw std::runtime_error("tmux " + args.front() + " failed: " + done.err);
  }
  return done.out;
}

std::string Terminal::pane_size() const {
  return trimmed(
      tmux(run_socket_, {"display", "-p", "-t", kRunSession, "#{pane_width}x#{pane_height}"}));
}

// -e keeps the colour sequences and -N the trailing spaces, so coloured blanks at the end of a row
// reach the parser.
TermScreen Terminal::look() const {
  return with_cursor(
      parse_capture(tmux(view_socket_, {"capture-pane", "-p", "-e", "-N", "-t", kViewSession})));
}

// The program's pane as its own server holds it, with no client's drawing in between.
TermScreen Terminal::look_at_pane() const {
  return with_cursor(
      parse_capture(tmux(run_socket_, {"capture-pane", "-p", "-e", "-N", "-t", kRunSession})));
}

// The cursor is asked of the program's pane for both kinds of look. tmux counts from 0 and
// TermScreen from 1: "4 10 1" becomes row 5, column 11, visible.
TermScreen Terminal::with_cursor(TermScreen screen) const {
  std::istringstream cursor(tmux(
      run_socket_, {"display", "-p", "-t", kRunSession, "#{cursor_y} #{cursor_x} #{cursor_flag}"}));
  int row = 0;
  int col = 0;
  int visible = 1;
  cursor >> row >> col >> visible;
  screen.cursor_row = row + 1;
  screen.cursor_col = col + 1;
  screen.cursor_visible = visible != 0;
  return screen;
}

TermScreen Terminal::await(const std::function<bool(const TermScreen&)>& done,
                           bool stop_at_end) const {
  return await_looks([this] { return look(); }, done, stop_at_end);
}

TermScreen Terminal::await_pane(const std::function<bool(const TermScreen&)>& done,
                                bool stop_at_end) const {
  return await_looks([this] { return look_at_pane(); }, done, stop_at_end);
}

// Returns the last look whether `done` held, the program ended or time ran out, so the caller has
// to check the screen itself.
TermScreen Terminal::await_looks(const std::function<TermScreen()>& look_now,
                                 const std::function<bool(const TermScreen&)>& done,
                                 bool stop_at_end) const {
  TermScreen last;
  poll_until([&] {
    // Asked before the look, so that the look returned on an ending was taken after it and
    // includes the program's last output.
    const bool ended = stop_at_end && ending().has_value();
    last = look_now();
    return done(last) || ended;
  });
  return last;
}

// Only the program's window changes; the viewing pane stays 80x25, so look() shows just part of a
// larger window.
void Terminal::resize(int cols, int rows) const {
  tmux(run_socket_, {"resize-window", "-t", kRunSession, "-x", std::to_string(cols), "-y",
                     std::to_string(rows)});
}

// Gives `expected` itself once it appears, otherwise the closest rendering seen, so that a failed
// comparison shows a useful difference.
std::string Terminal::await_rendering(
    const std::string& expected, const std::function<std::string(const TermScreen&)>& rendering,
    bool stop_at_end) const {
  std::string best;
  std::size_t best_likeness = 0;
  await(
      [&](const TermScreen& screen) {
        std::string now = rendering(screen);
        if (now == expected) {
          best = std::move(now);
          return true;
        }
        // The first rendering is kept even at likeness 0; after that only a strictly better one
        // replaces it, so the earliest of equals stays.
        if (const std::size_t l = likeness(now, expected); best.empty() || l > best_likeness) {
          best_likeness = l;
          best = std::move(now);
        }
        return false;
      },
      stop_at_end);
  return best;
}

// The script renames the status file into place after writing stty, so once it exists both are
// complete.
std::optional<Ending> Terminal::ending() const {
  const std::optional<std::string> status = support::read_bytes(probe_ / "status");
  if (!status) return std::nullopt;
  Ending end;
  // The shell's $?, so a program ended by SIGTERM reads as 143, which is 128 + 15.
  end.status = std::atoi(status->c_str());
  end.stty = support::read_bytes(probe_ / "stty").value_or("");
  return end;
}

Ending Terminal::await_ending() const {
  std::optional<Ending> end;
  if (!poll_until([&] { return (end = ending()).has_value(); })) {
    throw std::runtime_error("the program did not end in time");
  }
  return *end;
}

// The inner shell writes its own pid and then execs the program, which keeps that pid, so a signal
// sent to it reaches the program directly.
int Terminal::program_pid() const {
  std::optional<std::string> pid;
  // The pid is written before the program starts; wait for a whole line.
  if (!poll_until([&] {
        // The redirection creates the file before echo fills it, so it can be seen empty for a
        // moment.
        pid = support::read_bytes(probe_ / "pid");
        return pid && !pid->empty() && pid->back() == '\n';
      })) {
    throw std::runtime_error("the program never started");
  }
  return std::atoi(pid->c_str());
}

// With -l the text is sent as characters: "Enter" arrives as five letters.
void Terminal::type(const std::string& literal) const {
  tmux(run_socket_, {"send-keys", "-t", kRunSession, "-l", literal});
}

// Here tmux looks the name up, so "Enter" or "C-c" is one key.
void Terminal::press(const std::string& key) const {
  tmux(run_socket_, {"send-keys", "-t", kRunSession, key});
}

// Needs a shell reading commands in the pane, with the file's parent as its current directory,
// since only the file name is typed. The name goes unquoted, so it must be one plain word.
std::string Terminal::written_by(const std::string& command,
                                 const std::filesystem::path& file) const {
  // An old file would satisfy the wait below before the command had run.
  std::filesystem::remove(file);
  type(command + " > " + file.filename().string());
  press("Enter");
  // The screen is ignored; await() serves as the polling loop. Output without a final newline
  // waits out the full time, and is then returned as it stands.
  await([&](const TermScreen&) {
    const std::optional<std::string> text = support::read_bytes(file);
    return text && !text->empty() && text->back() == '\n';
  });
  return support::read_bytes(file).value_or("");
}

}  // namespace e2e
