#include "streams.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "number_text.h"

namespace gridlet {

namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask takes its share

// Non-blocking so that opening a FIFO with no writer cannot hang; the
// regular-file test below turns such a file away anyway.
int open_regular_for_reading(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// ---- InStream ---------------------------------------------------------

InStream::~InStream() {
  if (fd_ >= 0) ::close(fd_);
}

void InStream::open(const char* path) {
  if (fd_ >= 0) {
    state_ |= failbit | badbit;
    return;
  }
  io_error_ = false;
  fd_ = open_regular_for_reading(path);
  state_ = fd_ >= 0 ? goodbit : failbit | badbit;
  ended_ = false;
  pos_ = len_ = 0;
}

void InStream::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  state_ = goodbit;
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
    if (got < 0) io_error_ = true;
    ended_ = true;
    pos_ = len_ = 0;
    return false;
  }
}

// ---- OutStream --------------------------------------------------------

OutStream::~OutStream() { close(); }

void OutStream::open(const char* path) {
  if (fd_ >= 0) {
    state_ |= failbit | badbit;
    return;
  }
  io_error_ = false;
  fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
  state_ = fd_ >= 0 ? goodbit : failbit | badbit;
  width_ = 0;
  len_ = 0;
}

void OutStream::close() {
  if (fd_ < 0) return;
  flush();
  if (::close(fd_) != 0) io_error_ = true;
  fd_ = -1;
  state_ = goodbit;
  width_ = 0;
  len_ = 0;
}

void OutStream::flush() {
  if (len_ == 0) return;
  if (writable()) write_out(buffer_, len_);
  len_ = 0;
}

void OutStream::write_out(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fd_, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // The file keeps what reached it; nothing more is written.
      state_ |= failbit | badbit;
      io_error_ = true;
      return;
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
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

OutStream& OutStream::operator<<(float v) {
  char text[kNumberTextCapacity];
  const std::size_t len = number_text(v, text);
  for (std::size_t i = 0; writable() && i < len; ++i) put(text[i]);
  for (std::size_t i = len; writable() && i < width_; ++i) put(' ');
  width_ = 0;
  return *this;
}

void OutStream::end_line() {
  *this << '\n';
  flush();
}

}  // namespace gridlet
