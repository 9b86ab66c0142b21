// SPDX-License-Identifier: MIT
// A file held in memory that can still be opened by path, as the streams
// open their files: for the benchmarks and the fuzzer, which must not wait
// on a disk.
#pragma once

#include <string>
#include <string_view>

namespace support {

class MemoryFile {
 public:
  // `name` is only for people looking at the system's list of open files;
  // throws when the system refuses the file.
  explicit MemoryFile(const char* name);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // The path by which the file opens: under /proc/self/fd on Linux.
  const std::string& path() const { return path_; }

  // The file holds exactly `bytes` afterwards.
  void replace(std::string_view bytes) const;
  std::string contents() const;

 private:
  int fd_;
  std::string path_;
};

}  // namespace support
