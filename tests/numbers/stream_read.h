// SPDX-License-Identifier: MIT
// Number reads through the data file's own stream, over files held in
// memory: the code the program runs, with the text placed anywhere in the
// stream's buffer, across its end or at the end of the file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gridlet/number_read.h"
#include "gridlet/streams.h"
#include "tests/support/memory_file.h"

namespace numbers {

struct StreamRead {
  gridlet::ReadStatus status;
  float cell;            // as the read left it
  std::size_t consumed;  // bytes of the text the stream no longer gives
};

// One read of text from a file that holds `offset` spaces and then the
// text, so that the text starts `offset` bytes into the stream's first
// buffer, or past it. `cell` is the value before the read. The rest is
// counted through the stream, which drops CR bytes and stops at a Ctrl-Z
// as it does for every read.
StreamRead read_through_stream(std::string_view text, std::size_t offset = 0, float cell = 0);

// Reads one after another from the same stream until one fails or the
// file ends: the cells stored and the last read.
struct StreamSequence {
  std::vector<float> values;
  StreamRead last;
};
StreamSequence read_all_through_stream(std::string_view text, float cell = 0);

// Many texts through one stream, as a data file holds many numbers: each
// is followed by a NUL byte, which no number takes, and after each read
// the rest up to the NUL is passed over. A number that crosses the end of
// a buffer is read as the program reads it. A failure that stops at the
// NUL is reported as failed_at_end: the read decides only on the byte that
// stops it, so that is what the same text at the end of a file gives.
// The checks run in batches, the last when the reader goes.
class StreamReads {
 public:
  using Check = std::function<void(const StreamRead&)>;

  StreamReads();
  ~StreamReads();
  StreamReads(const StreamReads&) = delete;
  StreamReads& operator=(const StreamReads&) = delete;

  void add(std::string text, Check check);
  void flush();

 private:
  support::MemoryFile file_;
  std::string data_;
  std::vector<std::pair<std::size_t, Check>> pending_;  // text length, check
};

}  // namespace numbers
