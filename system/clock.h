// SPDX-License-Identifier: MIT
// The clock the waits are measured by: it never steps back when the
// system's time of day is set; and the one sleep the waits take.
#pragma once

#include <signal.h>

#include <ctime>

namespace sys {

// Nanoseconds since some fixed moment (CLOCK_MONOTONIC).
long long monotonic_nanos();

// Sleeps up to `span` with `mask` in force (null: the mask as it is), so
// that signals held back meanwhile act then; a signal ends it early. Where
// the system refuses pselect, the mask is set around a plain sleep of at
// most a tenth of a second instead: the caller looks again soon at what a
// signal let in just before it may have changed, and never spins.
void sleep_letting_in(const timespec& span, const sigset_t* mask);

}  // namespace sys
