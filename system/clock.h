// SPDX-License-Identifier: MIT
// The clock the waits are measured by: it never steps back when the
// system's time of day is set.
#pragma once

namespace sys {

// Nanoseconds since some fixed moment (CLOCK_MONOTONIC).
long long monotonic_nanos();

}  // namespace sys
