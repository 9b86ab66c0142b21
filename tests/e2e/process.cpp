// SPDX-License-Identifier: MIT
#include "tests/e2e/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

// The process's environment, which execvp passes on and searches PATH in.
extern char** environ;

namespace e2e {

namespace {

constexpr int kReadEnd = 0;
constexpr int kWriteEnd = 1;
constexpr int kExecFailed = 127;
constexpr int kSignalBase = 128;

// Held from making a pipe until the parent has closed its child's ends:
// the pipe is made close-on-exec in a second step, and a child forked by
// another thread meanwhile would otherwise carry its write end into a
// long-lived program (a tmux server), so that this pipe never ends.
std::mutex& spawning_lock() {
  static std::mutex lock;
  return lock;
}

// A pipe whose ends do not survive an exec.
bool open_pipe(int ends[2]) {
  if (::pipe(ends) != 0) return false;
  return ::fcntl(ends[kReadEnd], F_SETFD, FD_CLOEXEC) == 0 &&
         ::fcntl(ends[kWriteEnd], F_SETFD, FD_CLOEXEC) == 0;
}

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Reads both pipes to their ends; polling both keeps a child that fills
// one of them from blocking.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds = {pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks = {&out, &err};
  int open = 2;
  std::array<char, 4096> buffer{};
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

Finished run(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  if (argv.empty()) throw std::invalid_argument("run: no command");
  std::unique_lock spawning(spawning_lock());
  int out_pipe[2];
  int err_pipe[2];
  if (!open_pipe(out_pipe) || !open_pipe(err_pipe)) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<char*> args = c_strings(argv);
  std::vector<char*> env = c_strings(environment);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, STDIN_FILENO);
    ::dup2(out_pipe[kWriteEnd], STDOUT_FILENO);
    ::dup2(err_pipe[kWriteEnd], STDERR_FILENO);
    // Only in the child: PATH is looked up in the new environment.
    environ = env.data();
    ::execvp(args[0], args.data());
    ::_exit(kExecFailed);
  }
  ::close(out_pipe[kWriteEnd]);
  ::close(err_pipe[kWriteEnd]);
  spawning.unlock();

  Finished done;
  drain(out_pipe[kReadEnd], err_pipe[kReadEnd], done.out, done.err);
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (WIFEXITED(wait_status)) {
    done.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    done.status = kSignalBase + WTERMSIG(wait_status);
  }
  return done;
}

std::string environment_value(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

bool on_path(const std::string& program) {
  return run({"sh", "-c", "command -v " + shell_quote(program)},
             {"PATH=" + environment_value("PATH", "/usr/bin:/bin")})
             .status == 0;
}

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace e2e
