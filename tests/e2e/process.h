// SPDX-License-Identifier: MIT
// Running a helper command with an environment of our choosing, and
// reading what it prints.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Finished {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up in the PATH of `environment`) with exactly that
// environment and no standard input, and waits for it.
Finished run(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

// The value of a variable of this process's environment, or `fallback`.
std::string environment_value(const char* name, const std::string& fallback);

// Whether `program` is found on this process's PATH: a test that needs a
// program the machine lacks is skipped, naming it.
bool on_path(const std::string& program);

// `text` as one word for sh, in single quotes.
std::string shell_quote(const std::string& text);

}  // namespace e2e
