// SPDX-License-Identifier: MIT
#include "streams.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "fdio.h"

namespace gridlet {

namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask takes its share

// ---- Opening ----------------------------------------------------------

// Non-blocking so that opening a FIFO with no writer cannot hang; the
// regular-file test below turns such a file away anyway.
int open_regular_for_reading(const char* path, int& reason) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    reason = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    ::close(fd);
    return -1;
  }
  if (!fdio::set_blocking(fd, true)) {
    reason = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

// Opens without cutting: the file is cut only once it is known to be
// another file than `keep`, so no link to the data file can lose it.
// Non-blocking so that a FIFO with no reader fails (ENXIO) instead of
// hanging; the writes are made in blocking mode.
int open_for_writing(const char* path, std::optional<FileId> keep, int& reason) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, kNewFileMode);
  if (fd < 0) {
    reason = errno;
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    reason = errno;
  } else if (keep && st.st_dev == keep->device && st.st_ino == keep->inode) {
    reason = kSameFile;
  } else if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    reason = errno;
  } else if (!fdio::set_blocking(fd, true)) {
    reason = errno;
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

// ---- InStream ---------------------------------------------------------

InStream::~InStream() {
  if (fd_ >= 0) ::close(fd_);
}

void InStream::open(const char* path) {
  if (fd_ >= 0) {
    setstate(failbit | badbit);
    return;
  }
  int reason = 0;
  fd_ = open_regular_for_reading(path, reason);
  opened(fd_ >= 0 ? 0 : reason);
  ended_ = false;
  bom_ = false;
  pos_ = len_ = 0;
  if (fd_ >= 0) look_at_the_start();
}

// Decides the encoding from the file's start, read in place (pread), so
// the reading proper starts at the first byte as for any file. A start
// that cannot be read leaves code page 866; the reading then meets the
// refusal itself.
void InStream::look_at_the_start() {
  // One byte more than the window tells whether the file goes on.
  constexpr std::size_t kLook = kEncodingWindow + 1;
  const std::unique_ptr<char[]> window(new char[kLook]);  // not zeroed: pread fills it
  ssize_t got = 0;
  do {
    got = ::pread(fd_, window.get(), kLook, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return;
  const auto size = static_cast<std::size_t>(got);
  const bool truncated = size > kEncodingWindow;
  const std::string_view text(window.get(), truncated ? kEncodingWindow : size);
  const Encoding& encoding = decide_encoding(text, truncated);
  set_encoding_of_text(encoding);
  const std::size_t mark = encoding.mark_length(text);
  if (mark > 0) {
    bom_ = true;
    if (::lseek(fd_, static_cast<off_t>(mark), SEEK_SET) < 0) {
      // Not seekable after all: leave the mark in the text.
      bom_ = false;
    }
  }
}

std::optional<FileId> InStream::file_id() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

void InStream::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  clear();
  ended_ = false;
  pos_ = len_ = 0;
}

bool InStream::refill() {
  if (fd_ < 0) {
    ended_ = true;
    return false;
  }
  while (true) {
    const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
    if (got > 0) {
      pos_ = 0;
      len_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    // The end of the file, or a read the system refused, which the
    // readers treat as the end of the file too.
    if (got < 0) refused(errno);
    ended_ = true;
    pos_ = len_ = 0;
    return false;
  }
}

// ---- OutStream --------------------------------------------------------

OutStream::~OutStream() { close(); }

void OutStream::open(const char* path, std::optional<FileId> keep) {
  if (fd_ >= 0) {
    setstate(failbit | badbit);
    return;
  }
  int reason = 0;
  fd_ = open_for_writing(path, keep, reason);
  opened(fd_ >= 0 ? 0 : reason);
  len_ = 0;
}

void OutStream::close() {
  if (fd_ < 0) return;
  flush();
  if (::close(fd_) != 0 && !io_error()) refused(errno);
  fd_ = -1;
  clear();
  len_ = 0;
}

void OutStream::flush() {
  if (len_ == 0) return;
  if (writable()) write_out(buffer_, len_);
  len_ = 0;
}

// A reader that went away (EPIPE) and the size limit (EFBIG) fail the
// write like a full disk, instead of ending the program on SIGPIPE or
// SIGXFSZ with the terminal still taken. The file keeps what reached it;
// nothing more is written.
void OutStream::write_out(const char* bytes, std::size_t count) {
  fdio::WriteRules rules;
  rules.hold_signals = true;
  if (fdio::write_all(fd_, std::string_view(bytes, count), rules)) return;
  setstate(failbit | badbit);
  refused(errno);
}

void OutStream::put_raw(char c) {
  if (len_ == sizeof buffer_) flush();
  buffer_[len_++] = c;
}

void OutStream::put(char c) {
  if (c == '\n') put_raw('\r');
  put_raw(c);
}

OutStream& OutStream::operator<<(char c) {
  if (writable()) put(c);
  return *this;
}

OutStream& OutStream::operator<<(const char* text) {
  for (; writable() && *text != '\0'; ++text) put(*text);
  return *this;
}

OutStream& OutStream::operator<<(std::string_view bytes) {
  for (std::size_t i = 0; writable() && i < bytes.size(); ++i) put(bytes[i]);
  return *this;
}

void OutStream::end_line() {
  *this << '\n';
  flush();
}

}  // namespace gridlet
