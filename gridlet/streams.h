// The text streams of the data file and the result file: small buffered
// streams over a file descriptor that own only the DOS text-mode
// translation and the state flags. What is read or written through them
// (lines, numbers, the table) is decided elsewhere.
#pragma once

#include <cstddef>

namespace gridlet {

// Stream state flags; a stream with none of them is good.
using State = unsigned;
constexpr State goodbit = 0;
constexpr State eofbit = 1;   // the end of the file was met
constexpr State failbit = 2;  // a read or an open failed
constexpr State badbit = 4;   // an open failed, or the file refused a write

constexpr std::size_t kStreamBuffer = 4096;

// Input text stream. On reading, every CR byte is dropped and a Ctrl-Z
// byte ends the file. A failed system read also ends the file; it is
// remembered in io_error().
class InStream {
 public:
  InStream() = default;
  ~InStream();
  InStream(const InStream&) = delete;
  InStream& operator=(const InStream&) = delete;

  // Attach a readable regular file. On failure: failbit | badbit and no
  // file attached. A successful open starts in the good state.
  void open(const char* path);
  // Detach the file and clear the state; io_error() stays. Does nothing
  // when no file is attached.
  void close();
  bool is_open() const { return fd_ >= 0; }

  State rdstate() const { return state_; }
  // Flags only accumulate; close() is the only way to clear them.
  void setstate(State bits) { state_ |= bits; }
  bool good() const { return state_ == goodbit; }
  bool eof() const { return (state_ & eofbit) != 0; }
  bool fail() const { return (state_ & (failbit | badbit)) != 0; }
  // The system refused a read on the file last opened (also after close).
  bool io_error() const { return io_error_; }

  // The next character (0 to 255) without taking it, or -1 at the end of
  // the file. Looking never sets a flag: the readers decide what the end
  // means for them.
  int peek() {
    while (true) {
      if (pos_ < len_) {
        const unsigned char c = buffer_[pos_];
        if (c == kCarriageReturn) {
          ++pos_;
          continue;
        }
        if (c == kEndOfFile) {
          ended_ = true;
          pos_ = len_;
          return -1;
        }
        return c;
      }
      if (ended_ || !refill()) return -1;
    }
  }
  // Take the character that peek() returned; call only after a peek()
  // that returned a character.
  void take() { ++pos_; }

 private:
  static constexpr unsigned char kCarriageReturn = 0x0D;
  static constexpr unsigned char kEndOfFile = 0x1A;

  bool refill();  // false at the end of the file or on a failed read

  int fd_ = -1;
  State state_ = goodbit;
  bool ended_ = false;     // end of the file met: no more reading
  bool io_error_ = false;
  std::size_t pos_ = 0;    // next byte of buffer_
  std::size_t len_ = 0;    // bytes held in buffer_
  unsigned char buffer_[kStreamBuffer];
};

// Output text stream. On writing, every line feed becomes CR LF. A write
// that the file refuses puts the stream in its failed state (failbit |
// badbit), after which every write is skipped; it is remembered in
// io_error().
class OutStream {
 public:
  OutStream() = default;
  // Writes out what is buffered and closes a file still attached.
  ~OutStream();
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;

  // Attach a file for writing, created (0666 less the umask) or cut to
  // length 0. On failure: failbit | badbit and no file attached. A
  // successful open starts in the good state.
  void open(const char* path);
  // Write out what is buffered, close the file and clear the state; a
  // failed close counts as io_error(), which stays. Does nothing when no
  // file is attached.
  void close();
  bool is_open() const { return fd_ >= 0; }

  State rdstate() const { return state_; }
  bool good() const { return state_ == goodbit; }
  bool fail() const { return (state_ & (failbit | badbit)) != 0; }
  // The system refused a write or the close of the file last opened
  // (also after close).
  bool io_error() const { return io_error_; }

  // Field width for the next number only; 0 means no fill.
  void width(std::size_t w) { width_ = w; }

  OutStream& operator<<(char c);
  // A text up to its terminator.
  OutStream& operator<<(const char* text);
  // A number in the table's number format, left-aligned in the field
  // width with spaces after it; the width then falls back to 0.
  OutStream& operator<<(float v);
  // A line feed, then everything buffered is handed to the file.
  void end_line();
  void flush();

 private:
  bool writable() const { return fd_ >= 0 && !fail(); }
  void put(char c);          // one byte, line feed translated
  void put_raw(char c);      // one byte as it stands
  void write_out(const char* bytes, std::size_t count);

  int fd_ = -1;
  State state_ = goodbit;
  bool io_error_ = false;
  std::size_t width_ = 0;
  std::size_t len_ = 0;      // bytes held in buffer_
  char buffer_[kStreamBuffer];
};

}  // namespace gridlet
