// SPDX-License-Identifier: MIT
// The one write loop on POSIX systems: every write the programs make to a
// descriptor goes through write_all, whose rules are these.
//   - An interrupted write (EINTR) is tried again: at once the first time,
//     then after a moment's sleep each time with the rules' signal mask in
//     force, so that a signal held back for the writes acts, up to the
//     rules' patience (a second where that has no limit).
//   - A descriptor that is not ready (EAGAIN) is waited for, up to the
//     rules' patience, with the rules' signal mask in force meanwhile. A
//     refused wait (pselect and poll failing) gives up, never spins.
//   - Before each write, the rules may give up the rest (carry_on).
//   - Any other failure loses the rest of the bytes.
//   - With hold_signals, the SIGPIPE or SIGXFSZ a write raises is taken
//     away: the write fails with EPIPE or EFBIG instead, for the caller to
//     report, and the program does not die of its own write.
#pragma once

#include <signal.h>

#include <chrono>
#include <string_view>

namespace sys {

// A file descriptor.
using Handle = int;

// No limit on a wait for a descriptor to become ready.
constexpr std::chrono::milliseconds kWaitForever{-1};

struct WriteRules {
  // How long the descriptor may take to become ready again, in all, from
  // the first time it is found full.
  std::chrono::milliseconds patience{0};
  // The signal mask while waiting, so that signals held back for the
  // writes act then; null keeps the mask as it is.
  const sigset_t* wait_mask = nullptr;
  // Asked before each write after the first: false gives up the rest.
  bool (*carry_on)(const void* context) = nullptr;
  const void* context = nullptr;
  bool hold_signals = false;
};

// Writes all of `bytes` to `handle` by the rules above. True when every
// byte went out; otherwise `reason`, and errno, say why (EAGAIN or EINTR:
// patience ran out; ECANCELED: carry_on gave up), and the rest is lost.
// Async-signal-safe without hold_signals.
bool write_all(Handle handle, std::string_view bytes, int& reason, const WriteRules& rules = {});

// Turns O_NONBLOCK off (true) or on (false); false if the system refuses.
bool set_blocking(int fd, bool blocking);

}  // namespace sys
