// SPDX-License-Identifier: MIT
// The text streams of the data file and the result file: small buffered
// streams over a file descriptor that own only the DOS text-mode
// translation, the text's encoding and the state flags. What is read or
// written through them (lines, numbers, the table) is decided elsewhere.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "gridlet/encoding.h"
#include "gridlet/platform.h"
#include "system/reasons.h"

namespace gridlet {

// Stream state flags; a stream with none of them is good.
using iostate = unsigned;
constexpr iostate goodbit = 0;
constexpr iostate eofbit = 1;   // the end of the file was met
constexpr iostate failbit = 2;  // a read or an open failed
constexpr iostate badbit = 4;   // an open failed, or the file refused a write

// Reasons of a failure that are not the system's own error numbers.
using sys::kNotRegularFile;
using sys::kSameAsStandardOutput;
using sys::kSameFile;

// As large as the window that decides a data file's encoding, so that
// the decision reads no byte but the stream's own (and one past them, to
// tell whether the file goes on), and long runs cross few buffer ends.
// A build for a system short of memory sets a smaller one (DOS: one 64 KiB
// segment holds both streams, the heap and the stack); the rest of the
// window is then looked at in pieces, and the decision is the same.
constexpr std::size_t kStreamBuffer = GRIDLET_STREAM_BUFFER;
static_assert(kStreamBuffer >= 4096 && kStreamBuffer <= kEncodingWindow);


// The state both streams keep: the flags, the reason of the last failure,
// and the encoding of the text.
class StreamState {
 public:
  iostate rdstate() const { return state_; }
  // Flags only accumulate; close() is the only way to clear them.
  void setstate(iostate bits) { state_ |= bits; }
  bool good() const { return state_ == goodbit; }
  bool fail() const { return (state_ & (failbit | badbit)) != 0; }
  // The system refused a read or a write of the file last opened (also
  // after close).
  bool io_error() const { return io_error_; }
  // Why the last open, read, write or close failed: the system's reason
  // (platform.h), one of the reasons above, or 0 when nothing failed.
  // Stays after close.
  int error() const { return error_; }

  const Encoding& encoding() const { return *encoding_; }

 protected:
  // The state of a fresh open: good, or failed for `reason`.
  void opened(int reason) {
    state_ = reason == 0 ? goodbit : failbit | badbit;
    error_ = reason;
    io_error_ = false;
    encoding_ = &kCp866;
  }
  void refused(int reason) {
    io_error_ = true;
    error_ = reason;
  }
  void clear() { state_ = goodbit; }
  void set_encoding_of_text(const Encoding& e) { encoding_ = &e; }

 private:
  iostate state_ = goodbit;
  int error_ = 0;
  bool io_error_ = false;
  const Encoding* encoding_ = &kCp866;
};

// Input text stream. The DOS text-mode rules are kept here, as each
// buffer is read: every CR byte is dropped and a Ctrl-Z byte ends the
// file, so the readers see the text alone. A failed system read also ends
// the file; it is remembered in io_error(). The encoding is decided on
// opening, from the stream's first buffer (and the rest of the window
// when that buffer leaves it open); a leading byte-order mark of that
// encoding is then taken off the text.
class InStream : public StreamState {
 public:
  InStream() = default;
  ~InStream();
  InStream(const InStream&) = delete;
  InStream& operator=(const InStream&) = delete;

  // Attach a readable regular file; not `output`, the file standard
  // output writes to (kSameAsStandardOutput). On failure: failbit |
  // badbit and no file attached. A successful open starts in the good
  // state.
  void open(const char* path, std::optional<FileId> output = std::nullopt);
  // Detach the file and clear the state; io_error() and error() stay.
  // Does nothing when no file is attached.
  void close();
  bool is_open() const { return fd_ >= 0; }
  // The file attached; nothing when none is.
  std::optional<FileId> file_id() const;
  // The file began with its encoding's byte-order mark, which the text
  // leaves out.
  bool had_byte_order_mark() const { return bom_; }

  // The next byte (0 to 255) without taking it, or -1 at the end of the
  // text. Looking never sets a flag: the readers decide what the end
  // means for them.
  int peek() {
    if (pos_ < len_) [[likely]]
      return buffer_[pos_];
    return next_buffer() ? buffer_[pos_] : -1;
  }
  // Take the byte that peek() returned; call only after a peek() that
  // returned one.
  void take() { ++pos_; }

  // The text buffered from the next byte on, for a reader that scans it
  // in place. Empty once it is all taken.
  std::string_view held() const {
    return {reinterpret_cast<const char*>(buffer_) + pos_, len_ - pos_};
  }
  // Take count bytes of held().
  void skip(std::size_t count) { pos_ += count; }
  // Once held() is all taken, the next of the text: false at its end.
  bool next_buffer();

 private:
  // One read of the file into the buffer, as the file has it; false at
  // the end of the file or on a failed read, which end the text.
  bool read_buffer(std::size_t from);
  void decide_encoding_of_text();
  void keep_text();

  int fd_ = -1;
  bool ended_ = false;  // end of the text met: no more reading
  bool bom_ = false;
  std::size_t pos_ = 0;  // next byte of buffer_
  std::size_t len_ = 0;  // bytes held in buffer_
  unsigned char buffer_[kStreamBuffer];
};

// Output text stream. On writing, every line feed becomes CR LF. A write
// that the file refuses puts the stream in its failed state (failbit |
// badbit), after which every write is skipped; it is remembered in
// io_error().
class OutStream : public StreamState {
 public:
  OutStream() = default;
  // Writes out what is buffered and closes a file still attached.
  ~OutStream();
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;

  // Attach a file for writing, created (0666 less the umask) or cut to
  // length 0. It is cut only once it is known not to be `keep` (the data
  // file, reached through a link; an open failure, kSameFile) nor `output`
  // (the file standard output writes to; kSameAsStandardOutput): then
  // the file is left alone. A FIFO that no program reads fails at once
  // (ENXIO) instead of waiting for a reader; other files that are not
  // regular are written as they stand. On failure: failbit | badbit and
  // no file attached. A successful open starts in the good state.
  void open(const char* path, std::optional<FileId> keep = std::nullopt,
            std::optional<FileId> output = std::nullopt);
  // Write out what is buffered, close the file and clear the state; a
  // failed close counts as io_error(), which stays. Does nothing when no
  // file is attached.
  void close();
  bool is_open() const { return fd_ >= 0; }

  // The encoding of the text written, which the writers follow; the
  // stream itself passes bytes as they are.
  void set_encoding(const Encoding& e) { set_encoding_of_text(e); }

  OutStream& operator<<(char c);
  // A text up to its terminator.
  OutStream& operator<<(const char* text);
  OutStream& operator<<(std::string_view bytes);
  // A line feed, then everything buffered is handed to the file.
  void end_line();
  void flush();

 private:
  bool writable() const { return fd_ >= 0 && !fail(); }
  void put(std::string_view text);  // text, in text mode
  void put_raw(char c);             // one byte as it stands
  void write_out(const char* bytes, std::size_t count);

  int fd_ = -1;
  std::size_t len_ = 0;  // bytes held in buffer_
  char buffer_[kStreamBuffer];
};

}  // namespace gridlet
