// SPDX-License-Identifier: MIT
// Gridlet's files and standard error on POSIX systems.
#include "gridlet/platform.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
// newlocale and uselocale where <locale.h> lacks them (macOS).
#if __has_include(<xlocale.h>)
#include <xlocale.h>
#endif

#include <cerrno>
#include <cstring>

#include "system/write_posix.h"
#include "system/reasons.h"

namespace gridlet::platform {

namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask takes its share

FileId id_of(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

// Non-blocking so that opening a FIFO with no writer cannot hang; the
// regular-file test below turns such a file away anyway.
int open_for_reading(const char* path, int& reason) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    reason = errno;
    return kNoFile;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? EISDIR : sys::kNotRegularFile;
    ::close(fd);
    return kNoFile;
  }
  if (!sys::set_blocking(fd, true)) {
    reason = errno;
    ::close(fd);
    return kNoFile;
  }
  return fd;
}

// Non-blocking so that a FIFO with no reader fails (ENXIO) instead of
// hanging; the writes are made in blocking mode.
int open_for_writing(const char* path, int& reason) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, kNewFileMode);
  if (fd < 0) {
    reason = errno;
    return kNoFile;
  }
  return fd;
}

bool start_writing(int file, int& reason) {
  struct stat st;
  if (::fstat(file, &st) != 0 || (S_ISREG(st.st_mode) && ::ftruncate(file, 0) != 0) ||
      !sys::set_blocking(file, true)) {
    reason = errno;
    return false;
  }
  return true;
}

std::optional<FileId> identify(int file) {
  struct stat st;
  if (file < 0 || ::fstat(file, &st) != 0) return std::nullopt;
  return id_of(st);
}

std::optional<FileId> identify_path(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return std::nullopt;
  return id_of(st);
}

std::optional<FileId> standard_output() {
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return id_of(st);
}

std::ptrdiff_t read(int file, char* into, std::size_t count, int& reason) {
  while (true) {
    const ssize_t got = ::read(file, into, count);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    reason = errno;
    return -1;
  }
}

std::ptrdiff_t read_at(int file, std::size_t offset, char* into, std::size_t count) {
  ssize_t got = 0;
  do {
    got = ::pread(file, into, count, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

// A reader that went away (EPIPE) and the size limit (EFBIG) fail the
// write like a full disk, instead of ending the program on SIGPIPE or
// SIGXFSZ with the terminal still taken.
bool write(int file, std::string_view bytes, int& reason) {
  sys::WriteRules rules;
  rules.hold_signals = true;
  return sys::write_all(file, bytes, reason, rules);
}

bool close(int file, int& reason) {
  if (::close(file) == 0) return true;
  reason = errno;
  return false;
}

// In the user's language and character set, as the locale has them:
// strerror speaks the thread's locale, set for the one call (not every
// system has strerror_l).
std::string reason_text(int reason) {
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return std::strerror(reason);
  const locale_t before = uselocale(user);
  std::string text = std::strerror(reason);
  uselocale(before);
  freelocale(user);
  return text;
}

}  // namespace gridlet::platform
