// SPDX-License-Identifier: MIT
// Standard output when it is not the console: text mode, buffered as a DOS
// program's standard output is when it goes to a file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace console {

constexpr std::size_t kStdoutBufferSize = 512;

class RedirectedStdout {
 public:
  using Sink = std::function<void(const std::string&)>;

  // `capacity` bytes are gathered before `sink` gets them; 0 hands each
  // write over at once.
  RedirectedStdout(Sink sink, std::size_t capacity);

  // Text-mode write: each "\n" leaves as "\r\n".
  void write(std::string_view text);
  // Hand over whatever is gathered.
  void flush();
  // Drop what is gathered, and every write from now on: nothing more
  // reaches the sink.
  void withhold();

 private:
  void put(char byte);

  Sink sink_;
  std::size_t capacity_;
  std::string pending_;
  bool withheld_ = false;
};

}  // namespace console
