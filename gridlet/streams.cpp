// SPDX-License-Identifier: MIT
#include "streams.h"

#include <algorithm>

#include "platform.h"

namespace gridlet {

// ---- InStream ---------------------------------------------------------

InStream::~InStream() {
  int ignored = 0;
  if (fd_ >= 0) platform::close(fd_, ignored);
}

void InStream::open(const char* path, std::optional<FileId> output) {
  if (fd_ >= 0) {
    setstate(failbit | badbit);
    return;
  }
  int reason = 0;
  fd_ = platform::open_for_reading(path, reason);
  if (fd_ >= 0 && output && platform::identify(fd_) == output) {
    int ignored = 0;
    platform::close(fd_, ignored);
    fd_ = platform::kNoFile;
    reason = kSameAsStandardOutput;
  }
  opened(fd_ >= 0 ? 0 : reason);
  ended_ = false;
  bom_ = false;
  pos_ = len_ = 0;
  if (fd_ >= 0) look_at_the_start();
}

// Decides the encoding from the file's start, read piece by piece into the
// stream's own buffer: no window of the file is held at once. When the
// first piece decides it or is the whole file, as for most data files, it
// stays buffered as the start of the text; otherwise the reading goes back
// to the start. A start that cannot be read leaves code page 866; the
// reading then meets the refusal itself.
void InStream::look_at_the_start() {
  EncodingDecision decision;
  std::size_t fed = 0;  // bytes of the window
  bool truncated = false;
  std::size_t pieces = 0;
  std::size_t first = 0;  // bytes of the first piece, in buffer_ while pieces == 1
  char start[kMaxCharacterBytes] = {};  // the first piece's first bytes, for the mark
  bool at_end = false;
  while (!truncated) {
    int reason = 0;
    const std::ptrdiff_t got = platform::read(fd_, reinterpret_cast<char*>(buffer_), sizeof buffer_, reason);
    at_end = got == 0;
    if (got <= 0) break;
    const auto size = static_cast<std::size_t>(got);
    if (++pieces == 1) {
      first = size;
      // Byte by byte: a bounded copy_n here makes GCC's overflow check,
      // which loses the bound, warn.
      for (std::size_t i = 0; i < sizeof start && i < size; ++i) start[i] = static_cast<char>(buffer_[i]);
    }
    const std::size_t in_window = std::min(size, kEncodingWindow - fed);
    truncated = in_window < size;
    fed += in_window;
    if (!decision.feed(std::string_view(reinterpret_cast<const char*>(buffer_), in_window))) break;
  }
  const Encoding& encoding = decision.result(truncated);
  set_encoding_of_text(encoding);
  const std::size_t mark = encoding.mark_length(std::string_view(start, std::min(first, sizeof start)));
  bom_ = mark > 0;
  if (pieces <= 1) {
    // The first piece is the text's start: it stays, without the mark.
    // The end met after it needs no other read to be found.
    len_ = first;
    pos_ = mark;
    ended_ = at_end;
  } else if (!platform::seek(fd_, mark)) {
    // Not positioned after all: nothing more can be read in order.
    refused(kNotRegularFile);
    ended_ = true;
  }
}

std::optional<FileId> InStream::file_id() const { return platform::identify(fd_); }

void InStream::close() {
  if (fd_ < 0) return;
  int ignored = 0;
  platform::close(fd_, ignored);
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
  int reason = 0;
  const std::ptrdiff_t got = platform::read(fd_, reinterpret_cast<char*>(buffer_), sizeof buffer_, reason);
  if (got > 0) {
    pos_ = 0;
    len_ = static_cast<std::size_t>(got);
    return true;
  }
  // The end of the file, or a read the system refused, which the readers
  // treat as the end of the file too.
  if (got < 0) refused(reason);
  ended_ = true;
  pos_ = len_ = 0;
  return false;
}

// ---- OutStream --------------------------------------------------------

OutStream::~OutStream() { close(); }

void OutStream::open(const char* path, std::optional<FileId> keep, std::optional<FileId> output) {
  if (fd_ >= 0) {
    setstate(failbit | badbit);
    return;
  }
  int reason = 0;
  fd_ = platform::open_for_writing(path, keep, output, reason);
  opened(fd_ >= 0 ? 0 : reason);
  len_ = 0;
}

void OutStream::close() {
  if (fd_ < 0) return;
  flush();
  int reason = 0;
  if (!platform::close(fd_, reason) && !io_error()) refused(reason);
  fd_ = -1;
  clear();
  len_ = 0;
}

void OutStream::flush() {
  if (len_ == 0) return;
  if (writable()) write_out(buffer_, len_);
  len_ = 0;
}

// The file keeps what reached it; nothing more is written.
void OutStream::write_out(const char* bytes, std::size_t count) {
  int reason = 0;
  if (platform::write(fd_, std::string_view(bytes, count), reason)) return;
  setstate(failbit | badbit);
  refused(reason);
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
