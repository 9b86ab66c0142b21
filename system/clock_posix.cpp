// SPDX-License-Identifier: MIT
#include "system/clock.h"

#include <sys/select.h>

#include <cerrno>
#include <ctime>

namespace sys {

namespace {

constexpr long long kNanosPerSecond = 1'000'000'000;
// The longest plain sleep where pselect is refused.
constexpr long kRefusedSleepNanos = kNanosPerSecond / 10;

}  // namespace

long long monotonic_nanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before the product, which would overflow a 32-bit time_t from 3 seconds on.
  return static_cast<long long>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

void sleep_letting_in(const timespec& span, const sigset_t* mask) {
  const int saved_errno = errno;
  if (::pselect(0, nullptr, nullptr, nullptr, &span, mask) == 0 || errno == EINTR) {
    errno = saved_errno;
    return;
  }
  timespec shorter = span;
  if (shorter.tv_sec > 0 || shorter.tv_nsec > kRefusedSleepNanos) {
    shorter = timespec{0, kRefusedSleepNanos};
  }
  sigset_t before;
  if (mask != nullptr) ::sigprocmask(SIG_SETMASK, mask, &before);
  ::nanosleep(&shorter, nullptr);
  if (mask != nullptr) ::sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = saved_errno;
}

}  // namespace sys
