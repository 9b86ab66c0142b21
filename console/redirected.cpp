// SPDX-License-Identifier: MIT
#include "console/redirected.h"

#include "system/text_mode.h"

namespace console {

// Text goes byte by byte through put(), which hands the sink full blocks; with a nonzero capacity,
// a partial block waits for flush().
RedirectedStdout::RedirectedStdout(Sink sink, std::size_t capacity)
    : sink_(std::move(sink)), capacity_(capacity) {
  pending_.reserve(capacity_);
}

void RedirectedStdout::write(std::string_view text) {
  if (withheld_) return;
  sys::text_mode::write(text, [this](std::string_view piece) {
    for (const char byte : piece) put(byte);
  });
  if (capacity_ == 0) flush();
}

void RedirectedStdout::flush() {
  if (pending_.empty()) return;
  if (sink_) sink_(pending_);
  pending_.clear();
}

void RedirectedStdout::withhold() {
  withheld_ = true;
  pending_.clear();
}

void RedirectedStdout::put(char byte) {
  pending_ += byte;
  // Checked after each byte, so a "\r\n" pair can split: with 511 of 512 bytes gathered, '\r'
  // completes the block and '\n' starts the next.
  if (capacity_ != 0 && pending_.size() == capacity_) flush();
}

}  // namespace console
