// SPDX-License-Identifier: MIT
#include "streams.h"

#include <memory>

#include "platform.h"

namespace gridlet {

namespace {

constexpr unsigned char kCtrlZ = 0x1A;

// ---- UTF-8 ------------------------------------------------------------

// The length of the sequence that `lead` begins, and the range its second
// byte must lie in (which rules out overlong forms, surrogates and code
// points past U+10FFFF); 0 when `lead` begins none.
struct Lead {
  std::size_t length;
  unsigned char low;
  unsigned char high;
};

constexpr Lead lead_of(unsigned char c) {
  if (c < 0x80) return {1, 0, 0};
  if (c < 0xC2) return {0, 0, 0};
  if (c < 0xE0) return {2, 0x80, 0xBF};
  if (c == 0xE0) return {3, 0xA0, 0xBF};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c < 0xF0) return {3, 0x80, 0xBF};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c < 0xF4) return {4, 0x80, 0xBF};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

constexpr bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

Encoding decide_encoding(std::string_view window, bool truncated) {
  bool multibyte = false;
  std::size_t i = 0;
  while (i < window.size()) {
    const auto c = static_cast<unsigned char>(window[i]);
    if (c == kCtrlZ) break;
    const Lead lead = lead_of(c);
    if (lead.length == 0) return Encoding::cp866;
    if (lead.length == 1) {
      ++i;
      continue;
    }
    for (std::size_t k = 1; k < lead.length; ++k) {
      // A sequence cut by the end of the window is no fault when the file
      // goes on; the window then ends before it.
      if (i + k == window.size()) return truncated && multibyte ? Encoding::utf8 : Encoding::cp866;
      const auto next = static_cast<unsigned char>(window[i + k]);
      const bool fits = k == 1 ? next >= lead.low && next <= lead.high : is_continuation(next);
      if (!fits) return Encoding::cp866;
    }
    multibyte = true;
    i += lead.length;
  }
  return multibyte ? Encoding::utf8 : Encoding::cp866;
}

// ---- InStream ---------------------------------------------------------

InStream::~InStream() {
  int ignored = 0;
  if (fd_ >= 0) platform::close(fd_, ignored);
}

void InStream::open(const char* path) {
  if (fd_ >= 0) {
    setstate(failbit | badbit);
    return;
  }
  int reason = 0;
  fd_ = platform::open_for_reading(path, reason);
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
  const std::ptrdiff_t got = platform::read_start(fd_, window.get(), kLook);
  if (got <= 0) return;
  const auto size = static_cast<std::size_t>(got);
  const bool truncated = size > kEncodingWindow;
  const std::string_view text(window.get(), truncated ? kEncodingWindow : size);
  if (decide_encoding(text, truncated) != Encoding::utf8) return;
  set_encoding_of_text(Encoding::utf8);
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bom_ = true;
    if (!platform::seek(fd_, kByteOrderMark.size())) {
      // Not seekable after all: leave the mark in the text.
      bom_ = false;
    }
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

void OutStream::open(const char* path, std::optional<FileId> keep) {
  if (fd_ >= 0) {
    setstate(failbit | badbit);
    return;
  }
  int reason = 0;
  fd_ = platform::open_for_writing(path, keep, reason);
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
