// SPDX-License-Identifier: MIT
#include "system/clock.h"

#include <ctime>

namespace sys {

namespace {

// Turns the monotonic clock's seconds and nanoseconds into one count: 2 s and 5 ns give
// 2,000,000,005.
constexpr long long kNanosPerSecond = 1'000'000'000;

}  // namespace

long long monotonic_nanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before the product, which would overflow a 32-bit time_t from 3 seconds on.
  return static_cast<long long>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

}  // namespace sys
