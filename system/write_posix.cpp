// SPDX-License-Identifier: MIT
#include "system/write_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>

#include "system/clock.h"

namespace sys {

namespace {

constexpr long long kNanosPerMilli = 1'000'000;
constexpr long long kNanosPerSecond = 1'000'000'000;
// A deadline not yet set: no write has found the descriptor full.
constexpr long long kNoDeadlineYet = -2;
// How long a run of interrupted writes may go on where the rules set no
// limit, and the sleep between two of them.
constexpr std::chrono::milliseconds kInterruptedPatience{1000};
constexpr long kInterruptedMomentNanos = 10 * kNanosPerMilli;

// The signals a write raises for its own failure.
sigset_t write_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  sigaddset(&set, SIGXFSZ);
  return set;
}

// Takes `signo` away if it is pending; sigwait then returns at once, and
// it never waits for one that is not (sigtimedwait, which could, is not on
// every system).
void take_if_pending(int signo) {
  sigset_t now;
  sigemptyset(&now);
  if (::sigpending(&now) != 0 || sigismember(&now, signo) != 1) return;
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signo);
  int taken = 0;
  ::sigwait(&just_this, &taken);
}

// One write with SIGPIPE and SIGXFSZ held back; the one it raised for its
// own failure is taken away, unless one was already waiting before (sent
// by someone else, it still acts once the mask is back).
ssize_t write_holding_signals(int fd, const char* bytes, std::size_t count) {
  const sigset_t held = write_signals();
  sigset_t old_mask;
  if (::sigprocmask(SIG_BLOCK, &held, &old_mask) != 0) return ::write(fd, bytes, count);
  // Only one held back already can be waiting: any other would have acted.
  sigset_t pending;
  sigemptyset(&pending);
  if (sigismember(&old_mask, SIGPIPE) == 1 || sigismember(&old_mask, SIGXFSZ) == 1) {
    ::sigpending(&pending);
  }
  const ssize_t put = ::write(fd, bytes, count);
  const int saved = errno;
  const int raised = put >= 0 ? 0 : saved == EPIPE ? SIGPIPE : saved == EFBIG ? SIGXFSZ : 0;
  if (raised != 0 && sigismember(&pending, raised) != 1) take_if_pending(raised);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved;
  return put;
}

int millis_rounded_up(const timespec& span) {
  const long long millis =
      (static_cast<long long>(span.tv_sec) * kNanosPerSecond + span.tv_nsec + kNanosPerMilli - 1) /
      kNanosPerMilli;
  return static_cast<int>(std::min<long long>(millis, std::numeric_limits<int>::max()));
}

// What is left of the time up to `deadline` (-1: no limit, null).
const timespec* time_left(long long deadline, timespec& left) {
  if (deadline < 0) return nullptr;
  const long long nanos = std::max(deadline - monotonic_nanos(), 0LL);
  left = timespec{static_cast<time_t>(nanos / kNanosPerSecond),
                  static_cast<long>(nanos % kNanosPerSecond)};
  return &left;
}

bool passed(long long deadline) { return deadline >= 0 && monotonic_nanos() >= deadline; }

// Poll, with the mask set around it (a signal just before the poll does
// not cut the wait short, which the patience still bounds). A refused
// poll is a wait that failed: the caller gives up rather than spins.
bool poll_ready(int fd, const timespec* timeout, const sigset_t* mask) {
  sigset_t before;
  if (mask != nullptr) ::sigprocmask(SIG_SETMASK, mask, &before);
  pollfd ready{fd, POLLOUT, 0};
  const int found = ::poll(&ready, 1, timeout == nullptr ? -1 : millis_rounded_up(*timeout));
  const int saved = errno;
  if (mask != nullptr) ::sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = saved;
  return found > 0 || (found < 0 && saved == EINTR);
}

// Waits until `fd` takes more or the deadline passes (false then).
bool wait_ready(int fd, long long deadline, const sigset_t* mask) {
  if (passed(deadline)) return false;
  timespec left{};
  const timespec* timeout = time_left(deadline, left);
  // An interrupting signal counts as ready: the caller looks again.
  if (fd < FD_SETSIZE) {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(fd, &writable);
    const int found = ::pselect(fd + 1, nullptr, &writable, nullptr, timeout, mask);
    if (found >= 0 || errno == EINTR) return found != 0;
    // Refused (out of memory, say): poll instead, as for a descriptor
    // beyond what a select set holds.
  }
  return poll_ready(fd, timeout, mask);
}

// After an interrupted write: a moment's sleep with the signals let in, so
// that one which ends the program acts, and a descriptor that fails every
// write so (fault injection, a broken driver) is not spun on. False once
// the deadline has passed.
bool pause_after_interruption(long long deadline, const sigset_t* mask) {
  if (passed(deadline)) return false;
  timespec left{};
  const timespec* until_deadline = time_left(deadline, left);
  timespec moment{0, kInterruptedMomentNanos};
  if (until_deadline != nullptr && until_deadline->tv_sec == 0 &&
      until_deadline->tv_nsec < moment.tv_nsec) {
    moment = *until_deadline;
  }
  sleep_letting_in(moment, mask);
  return true;
}

// The patience runs from the first time the descriptor is found full or a
// write is interrupted: most writes never are, and need no clock. A run of
// interruptions has a limit even where a full descriptor has none: a
// descriptor that only ever fails so will not take the bytes.
long long deadline_from_now(const WriteRules& rules, bool interrupted) {
  std::chrono::milliseconds patience = rules.patience;
  if (patience < std::chrono::milliseconds::zero()) {
    if (!interrupted) return -1;
    patience = kInterruptedPatience;
  }
  return monotonic_nanos() + static_cast<long long>(patience.count()) * kNanosPerMilli;
}

// The loop itself, errno saying why it stopped short.
bool write_all_or_errno(int fd, std::string_view bytes, const WriteRules& rules) {
  // Each from the first time it is needed: for a full descriptor, and for
  // a run of interruptions, which has a limit where a full one may not.
  long long full_deadline = kNoDeadlineYet;
  long long interrupted_deadline = kNoDeadlineYet;
  bool first = true;
  while (!bytes.empty()) {
    if (!first && rules.carry_on != nullptr && !rules.carry_on(rules.context)) {
      errno = ECANCELED;
      return false;
    }
    first = false;
    const ssize_t put = rules.hold_signals ? write_holding_signals(fd, bytes.data(), bytes.size())
                                           : ::write(fd, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      interrupted_deadline = kNoDeadlineYet;
      continue;
    }
    // The first interruption is tried again at once, as a signal that came
    // with a handler of its own would have it; the next ones wait a moment
    // each, within the patience.
    if (put < 0 && errno == EINTR) {
      if (interrupted_deadline == kNoDeadlineYet) {
        interrupted_deadline = deadline_from_now(rules, true);
        continue;
      }
      if (pause_after_interruption(interrupted_deadline, rules.wait_mask)) continue;
      errno = EINTR;
      return false;
    }
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (full_deadline == kNoDeadlineYet) full_deadline = deadline_from_now(rules, false);
      if (wait_ready(fd, full_deadline, rules.wait_mask)) continue;
      errno = EAGAIN;
      return false;
    }
    if (put == 0) errno = EIO;  // nothing taken, and no reason given
    return false;
  }
  return true;
}

}  // namespace

bool write_all(Handle handle, std::string_view bytes, int& reason, const WriteRules& rules) {
  if (write_all_or_errno(handle, bytes, rules)) return true;
  reason = errno;
  return false;
}

bool set_blocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

}  // namespace sys
