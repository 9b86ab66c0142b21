// SPDX-License-Identifier: MIT
#include "gridlet/streams.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "gridlet/platform.h"
#include "system/text_mode.h"

namespace gridlet {

// ---- InStream ---------------------------------------------------------

namespace {

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kEndOfFile = 0x1A;
// The pieces the rest of the window is looked at in, for a stream whose
// buffer is smaller than the window; on the stack, which is small where
// the buffer is.
constexpr std::size_t kLookPiece = std::min<std::size_t>(4096, kStreamBuffer / 4);

constexpr std::size_t kWordBytes = 8;

std::uint64_t word_at(const unsigned char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

void put_word(unsigned char* p, std::uint64_t word) { std::memcpy(p, &word, sizeof word); }

// The top bit of each byte of a word that is `byte`: a byte that is zero
// after the exclusive or borrows into its top bit. Borrows run only
// upwards from such a byte, so the lowest bit set is always told right.
constexpr std::uint64_t bytes_equal(std::uint64_t word, unsigned char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x8080808080808080u;
  const std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kTops;
}

// What a piece of the file's start tells the encoding decision.
enum class Look {
  more,     // the window goes on past the piece
  ends,     // the text ends within the window
  goes_on,  // the window is whole and the file holds more
  unread,   // the system refused the look
};

// Shows the decision the next piece of the file, up to the window's end
// or a Ctrl-Z, which ends the text.
Look show(EncodingDecision& decision, const unsigned char* piece, std::size_t count) {
  const std::size_t in_window = std::min(count, decision.window_left());
  const unsigned char* const text_end = std::find(piece, piece + in_window, kEndOfFile);
  decision.look({reinterpret_cast<const char*>(piece), static_cast<std::size_t>(text_end - piece)});
  if (text_end != piece + in_window) return Look::ends;
  return count > in_window ? Look::goes_on : Look::more;
}

// The rest of the window from `offset` on, read where it lies (the
// reading position stays), for a file whose first buffer leaves the
// decision open; one byte past the window tells that the file goes on.
Look look_past(int file, std::size_t offset, EncodingDecision& decision) {
  unsigned char piece[kLookPiece];
  while (!decision.settled()) {
    const std::size_t want = std::min(sizeof piece, decision.window_left() + 1);
    const std::ptrdiff_t got =
        platform::read_at(file, offset, reinterpret_cast<char*>(piece), want);
    if (got < 0) return Look::unread;
    if (got == 0) return Look::ends;
    const Look look = show(decision, piece, static_cast<std::size_t>(got));
    if (look != Look::more) return look;
    offset += static_cast<std::size_t>(got);
  }
  return Look::ends;  // code page 866, whatever follows
}

}  // namespace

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
  if (fd_ >= 0) decide_encoding_of_text();
}

// The first buffer is read whole, up to the end of the file, and the
// encoding decided from it; only a file whose first buffer leaves the
// decision open is looked at further, up to the window's end. A start
// the system refuses to read leaves code page 866, and the refusal is
// remembered as for any read.
void InStream::decide_encoding_of_text() {
  while (len_ < sizeof buffer_ && read_buffer(len_)) {}
  EncodingDecision decision;
  Look look = show(decision, buffer_, len_);
  if (look == Look::more) look = ended_ ? Look::ends : look_past(fd_, len_, decision);
  if (!io_error() && look != Look::unread) {
    const Encoding& encoding = decision.decision(look == Look::goes_on);
    set_encoding_of_text(encoding);
    pos_ = encoding.mark_length({reinterpret_cast<const char*>(buffer_), len_});
    bom_ = pos_ > 0;
  }
  keep_text();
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

bool InStream::read_buffer(std::size_t from) {
  if (fd_ < 0) {
    ended_ = true;
    return false;
  }
  int reason = 0;
  const std::ptrdiff_t got =
      platform::read(fd_, reinterpret_cast<char*>(buffer_) + from, sizeof buffer_ - from, reason);
  if (got > 0) {
    len_ = from + static_cast<std::size_t>(got);
    return true;
  }
  // The end of the file, or a read the system refused, which the readers
  // treat as the end of the file too.
  if (got < 0) refused(reason);
  ended_ = true;
  return false;
}

bool InStream::next_buffer() {
  while (pos_ == len_) {
    if (ended_) return false;
    pos_ = len_ = 0;
    if (!read_buffer(0)) return false;
    keep_text();
  }
  return true;
}

// The text of the bytes just read, from pos_ on: ended before a Ctrl-Z,
// and CR bytes dropped, the rest moved up over them. From the first CR on
// the bytes move a word at a time, as the text of a DOS file has a CR on
// every line.
void InStream::keep_text() {
  if (const void* end_of_file = std::memchr(buffer_ + pos_, kEndOfFile, len_ - pos_)) {
    ended_ = true;
    len_ = static_cast<std::size_t>(static_cast<const unsigned char*>(end_of_file) - buffer_);
  }
  const void* first = std::memchr(buffer_ + pos_, kCarriageReturn, len_ - pos_);
  if (first == nullptr) return;
  std::size_t from = static_cast<std::size_t>(static_cast<const unsigned char*>(first) - buffer_);
  std::size_t to = from;
  while (len_ - from >= kWordBytes) {
    const std::uint64_t word = word_at(buffer_ + from);
    const std::uint64_t returns = bytes_equal(word, kCarriageReturn);
    // A whole word written at `to` reaches no byte not yet read: the next
    // word starts past it when this one holds no CR, or once seven or more
    // CR bytes have been dropped.
    const bool whole = returns == 0 || from - to >= kWordBytes - 1;
    if (whole) put_word(buffer_ + to, word);
    if (returns == 0) [[likely]] {
      from += kWordBytes;
      to += kWordBytes;
      continue;
    }
    const auto before = static_cast<std::size_t>(std::countr_zero(returns) / 8);
    if (!whole) std::memmove(buffer_ + to, buffer_ + from, before);
    to += before;
    from += before + 1;
  }
  for (; from < len_; ++from)
    if (buffer_[from] != kCarriageReturn) buffer_[to++] = buffer_[from];
  len_ = to;
}

// ---- OutStream --------------------------------------------------------

namespace {

// The file at `path`, opened for writing and cut only once it is known to
// be neither `keep` (kSameFile) nor `output` (kSameAsStandardOutput), so
// that no link to the data file and no redirection loses their bytes.
int open_refusing(const char* path, std::optional<FileId> keep, std::optional<FileId> output,
                  int& reason) {
  const int file = platform::open_for_writing(path, reason);
  if (file < 0) {
    // Held by standard output's own redirection, which may share no
    // writing: that is the reason, whatever the system says.
    if (output && platform::identify_path(path) == output) reason = kSameAsStandardOutput;
    return file;
  }
  const std::optional<FileId> id = platform::identify(file);
  if (id && id == keep) {
    reason = kSameFile;
  } else if (id && id == output) {
    reason = kSameAsStandardOutput;
  } else if (platform::start_writing(file, reason)) {
    return file;
  }
  int ignored = 0;
  platform::close(file, ignored);
  return platform::kNoFile;
}

}  // namespace

OutStream::~OutStream() { close(); }

void OutStream::open(const char* path, std::optional<FileId> keep, std::optional<FileId> output) {
  if (fd_ >= 0) {
    setstate(failbit | badbit);
    return;
  }
  int reason = 0;
  fd_ = open_refusing(path, keep, output, reason);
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

// Byte by byte, up to the first write the file refuses.
void OutStream::put(std::string_view text) {
  sys::text_mode::write(text, [this](std::string_view piece) {
    for (const char byte : piece) {
      if (!writable()) return;
      put_raw(byte);
    }
  });
}

OutStream& OutStream::operator<<(char c) {
  put(std::string_view(&c, 1));
  return *this;
}

OutStream& OutStream::operator<<(const char* text) {
  put(text);
  return *this;
}

OutStream& OutStream::operator<<(std::string_view bytes) {
  put(bytes);
  return *this;
}

void OutStream::end_line() {
  *this << '\n';
  flush();
}

}  // namespace gridlet
