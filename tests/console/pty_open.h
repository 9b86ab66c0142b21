// SPDX-License-Identifier: MIT
// openpty and forkpty, from whichever header the system keeps them in.
#pragma once

#if __has_include(<pty.h>)
#include <pty.h>
#elif __has_include(<util.h>)
#include <util.h>
#else
#include <libutil.h>
#endif
