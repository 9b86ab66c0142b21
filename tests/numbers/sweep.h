// SPDX-License-Identifier: MIT
// What the sweeps share: how long they run, and a tally of differences
// that reports the first few in full.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace sweep {

// The default run keeps each sweep to a few seconds; GRIDLET_LONG_TESTS
// widens them.
inline bool long_run() { return std::getenv("GRIDLET_LONG_TESTS") != nullptr; }

class Tally {
 public:
  explicit Tally(const char* what) : what_(what) {}
  ~Tally() {
    EXPECT_EQ(differences_, 0u) << what_ << ": " << differences_ << " of " << compared_
                                << " differ";
  }
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;

  // Returns whether the two agree; the first differences are described.
  template <class T>
  bool check(const T& ours, const T& theirs, const std::string& input) {
    ++compared_;
    if (ours == theirs) return true;
    if (++differences_ <= kShown) ADD_FAILURE() << what_ << " differs for " << input;
    return false;
  }
  std::uint64_t compared() const { return compared_; }

 private:
  static constexpr std::uint64_t kShown = 10;
  const char* what_;
  std::uint64_t compared_ = 0;
  std::uint64_t differences_ = 0;
};

}  // namespace sweep
