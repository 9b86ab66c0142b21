// SPDX-License-Identifier: MIT
#include "tests/support/memory_file.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <system_error>

namespace support {

namespace {

constexpr std::size_t kChunk = 4096;

[[noreturn]] void refused(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

MemoryFile::MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
  if (fd_ < 0) refused("memfd_create");
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

void MemoryFile::replace(std::string_view bytes) const {
  if (::ftruncate(fd_, 0) != 0) refused("ftruncate");
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (put <= 0) refused("pwrite");
    done += static_cast<std::size_t>(put);
  }
}

std::string MemoryFile::contents() const {
  std::string text;
  char chunk[kChunk];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd_, chunk, sizeof chunk, at);
    if (got < 0) refused("pread");
    if (got == 0) return text;
    text.append(chunk, static_cast<std::size_t>(got));
    at += got;
  }
}

}  // namespace support
