// SPDX-License-Identifier: MIT
// The formatted output the shared code calls (the answers to --help and
// --version, the console's formatted writes): standard output and standard
// error are DOS handles 1 and 2, written at once, with no buffer.
// Formatting knows the integer, character and string conversions; the
// programs format their numbers themselves.
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dos/dos.h"

namespace {

// The state behind one standard stream. error is set by a failed write in write_bytes and stays
// set, as no code here clears it; fflush and ferror report it.
struct Stream {
  std::uint16_t handle;
  bool error;
};

Stream* streams() {
  static Stream all[2] = {{dos::kStdout, false}, {dos::kStderr, false}};
  return all;
}

FILE g_files[2];

// Room for a 64-bit value in octal.
constexpr int kDigitsRoom = 24;

// Bytes into a buffer of `capacity`, counting all, storing what fits.
struct Sink {
  char* out;
  std::size_t capacity;
  std::size_t count = 0;
  void put(char c) {
    // The last byte of the capacity stays free for a terminator, which the sink itself does not
    // write. With a capacity of 0 nothing is stored, whatever out is.
    if (count + 1 < capacity) out[count] = c;
    ++count;
  }
  void put(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) put(s[i]);
  }
  void pad(char c, int n) {
    for (int i = 0; i < n; ++i) put(c);
  }
};

struct Conversion {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  int width = 0;
  // Negative means that no precision was given, which differs from 0: "%.0d" of 0 prints no digit,
  // "%d" prints "0".
  int precision = -1;
  int size = 0;  // 0 int, 1 long, 2 long long, -1 short, -2 char
};

// Lays out a field as spaces, prefix, zeros, body, spaces. zeros are the digits a precision asks
// for, apart from the fill up to the width. For -42, "%8d" puts five spaces before "-42", while
// "%08d" puts the sign first and then five zeros: "-0000042".
void put_field(Sink& sink, const Conversion& conversion, const char* prefix, const char* body,
               int length, int zeros) {
  const int prefix_length = static_cast<int>(std::strlen(prefix));
  int fill = conversion.width - prefix_length - zeros - length;
  // The width is a minimum: a longer field is written whole.
  if (fill < 0) fill = 0;
  // The zero flag yields to the left flag and to a precision, so "%08.3d" fills with spaces.
  if (!conversion.left && !(conversion.zero && conversion.precision < 0)) sink.pad(' ', fill);
  sink.put(prefix, static_cast<std::size_t>(prefix_length));
  if (!conversion.left && conversion.zero && conversion.precision < 0) sink.pad('0', fill);
  sink.pad('0', zeros);
  sink.put(body, static_cast<std::size_t>(length));
  if (conversion.left) sink.pad(' ', fill);
}

void put_integer(Sink& sink, const Conversion& conversion, std::uint64_t value, bool negative,
                 unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char text[kDigitsRoom];
  int length = 0;
  // The lowest digit comes first, so the text is built backwards from the end of the buffer and
  // needs no reversal.
  for (std::uint64_t rest = value; rest != 0; rest /= base) {
    text[kDigitsRoom - 1 - length++] = digits[rest % base];
  }
  if (value == 0 && conversion.precision != 0) text[kDigitsRoom - 1 - length++] = '0';
  // The precision is a least number of digits: "%.5d" of 42 has length 2 and zeros 3, giving
  // "00042".
  int zeros = conversion.precision > length ? conversion.precision - length : 0;
  const char* prefix = negative ? "-" : conversion.plus ? "+" : conversion.space ? " " : "";
  if (conversion.alternate && value != 0) {
    if (base == 16) prefix = upper ? "0X" : "0x";
    // Zeros from the precision already give the leading 0 of the octal form; without them one is
    // added, so "%#o" of 8 is "010".
    if (base == 8 && zeros == 0) zeros = 1;
  }
  put_field(sink, conversion, prefix, text + kDigitsRoom - length, length, zeros);
}

// The list comes by reference so that each argument read moves the caller's position on.
std::uint64_t unsigned_argument(va_list& args, int size) {
  switch (size) {
    case 2: return va_arg(args, unsigned long long);
    case 1: return va_arg(args, unsigned long);
    // Arguments narrower than int arrive promoted to int, so the value is cut back here: "%hhu" of
    // 300 prints 44.
    case -1: return static_cast<unsigned short>(va_arg(args, unsigned));
    case -2: return static_cast<unsigned char>(va_arg(args, unsigned));
    default: return va_arg(args, unsigned);
  }
}

std::int64_t signed_argument(va_list& args, int size) {
  switch (size) {
    case 2: return va_arg(args, long long);
    case 1: return va_arg(args, long);
    case -1: return static_cast<short>(va_arg(args, int));
    case -2: return static_cast<signed char>(va_arg(args, int));
    default: return va_arg(args, int);
  }
}

// Reads everything between the '%' and the conversion letter, and returns the place of that
// letter. Widths and precisions given as '*' are taken from args here, before the value itself,
// which is their order in the call.
const char* read_conversion(const char* at, Conversion& conversion, va_list& args) {
  // Flags come in any order and may repeat. A 0 is a flag here, ahead of the width; in "%10d" the
  // 1 ends this loop and the 0 belongs to the width.
  for (;; ++at) {
    if (*at == '-')
      conversion.left = true;
    else if (*at == '0')
      conversion.zero = true;
    else if (*at == '+')
      conversion.plus = true;
    else if (*at == ' ')
      conversion.space = true;
    else if (*at == '#')
      conversion.alternate = true;
    else
      break;
  }
  if (*at == '*') {
    conversion.width = va_arg(args, int);
    if (conversion.width < 0) {
      conversion.left = true;
      conversion.width = -conversion.width;
    }
    ++at;
  }
  while (*at >= '0' && *at <= '9') conversion.width = conversion.width * 10 + (*at++ - '0');
  if (*at == '.') {
    ++at;
    // A point with no digits after it is a precision of 0.
    conversion.precision = 0;
    if (*at == '*') {
      conversion.precision = va_arg(args, int);
      ++at;
    }
    while (*at >= '0' && *at <= '9')
      conversion.precision = conversion.precision * 10 + (*at++ - '0');
  }
  // Each l or h moves the size one step, so "ll" gives 2 and "hh" gives -2.
  for (;; ++at) {
    if (*at == 'l')
      ++conversion.size;
    else if (*at == 'h')
      --conversion.size;
    else if (*at == 'z' || *at == 't')
      conversion.size = 0;  // 32 bits, as int
    else if (*at == 'j')
      conversion.size = 2;
    else
      break;
  }
  return at;
}

void format(Sink& sink, const char* fmt, va_list args) {
  for (const char* at = fmt; *at != '\0'; ++at) {
    if (*at != '%') {
      sink.put(*at);
      continue;
    }
    Conversion conversion;
    // at is left on the conversion letter, and the loop's own step passes it.
    at = read_conversion(at + 1, conversion, args);
    switch (*at) {
      case 'd':
      case 'i': {
        const std::int64_t v = signed_argument(args, conversion.size);
        // Negated as unsigned, since the lowest 64-bit value has no positive counterpart in the
        // signed type.
        const std::uint64_t m =
            v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        put_integer(sink, conversion, m, v < 0, 10, false);
        break;
      }
      case 'u':
        put_integer(sink, conversion, unsigned_argument(args, conversion.size), false, 10, false);
        break;
      case 'o':
        put_integer(sink, conversion, unsigned_argument(args, conversion.size), false, 8, false);
        break;
      case 'x':
        put_integer(sink, conversion, unsigned_argument(args, conversion.size), false, 16, false);
        break;
      case 'X':
        put_integer(sink, conversion, unsigned_argument(args, conversion.size), false, 16, true);
        break;
      case 'p': {
        // Null prints as a plain "0", as put_integer gives the 0x prefix to non-zero values.
        conversion.alternate = true;
        put_integer(sink, conversion, reinterpret_cast<std::uintptr_t>(va_arg(args, void*)), false,
                    16, false);
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        // The length is given, so a zero byte is written like any other character.
        put_field(sink, conversion, "", &c, 1, 0);
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        if (s == nullptr) s = "(null)";
        int length = 0;
        while (s[length] != '\0' && (conversion.precision < 0 || length < conversion.precision))
          ++length;
        put_field(sink, conversion, "", s, length, 0);
        break;
      }
      case '%': sink.put('%'); break;
      // The text ended inside a conversion. Going on would step past the terminator.
      case '\0': return;
      default: break;  // not supported: dropped
    }
  }
}

Stream& stream_of(FILE* file) { return streams()[file == &g_files[1] ? 1 : 0]; }

// Returns 0 once all bytes are out, or EOF at the first failure, when some may already have been
// written. A short write is followed by another for the rest.
int write_bytes(Stream& stream, const char* bytes, std::size_t count) {
  while (count > 0) {
    std::uint16_t error = 0;
    const long put = dos::write(stream.handle, bytes, count, error);
    if (put <= 0) {
      // A full disk is a short write.
      errno = put == 0 ? ENOSPC : EIO;
      stream.error = true;
      return EOF;
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return 0;
}

// Text mode, as DOS programs write their standard streams: each "\n"
// leaves as "\r\n".
int write_stream(FILE* file, const char* bytes, std::size_t count) {
  Stream& stream = stream_of(file);
  while (count > 0) {
    const void* newline = std::memchr(bytes, '\n', count);
    const std::size_t line =
        newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - bytes)
                           : count;
    // For "a\nb" this writes "a", then the line end, then "b". An empty line has a count of 0 here
    // and makes no DOS call.
    if (write_bytes(stream, bytes, line) != 0) return EOF;
    if (newline == nullptr) break;
    if (write_bytes(stream, "\r\n", 2) != 0) return EOF;
    bytes += line + 1;
    count -= line + 1;
  }
  return 0;
}

// Formats the whole text before writing any of it. The result counts the formatted characters,
// without the "\r" that write_stream adds, or is -1 when the write fails.
int print(FILE* file, const char* fmt, va_list args) {
  char text[512];
  va_list again;
  // The first pass uses up args, so the copy for a second one must be taken before it.
  va_copy(again, args);
  Sink sink{text, sizeof text};
  format(sink, fmt, args);
  // Up to 511 bytes are all in the buffer; at 512 the sink has dropped the last one.
  if (sink.count < sizeof text) {
    va_end(again);
    return write_stream(file, text, sink.count) == 0 ? static_cast<int>(sink.count) : -1;
  }
  // Longer than the buffer: a second pass into the heap.
  auto* longer = new char[sink.count + 1];
  Sink whole{longer, sink.count + 1};
  format(whole, fmt, again);
  va_end(again);
  const int result =
      write_stream(file, longer, whole.count) == 0 ? static_cast<int>(whole.count) : -1;
  delete[] longer;
  return result;
}

}  // namespace

extern "C" {

FILE* stdout = &g_files[0];
FILE* stderr = &g_files[1];

int vsnprintf(char* out, std::size_t capacity, const char* fmt, va_list args) {
  Sink sink{out, capacity};
  format(sink, fmt, args);
  // The terminator goes after the text, or into the last byte when the text was cut. With a
  // capacity of 4, "%d" of 12345 leaves "123" and returns 5.
  if (capacity > 0) out[sink.count < capacity ? sink.count : capacity - 1] = '\0';
  return static_cast<int>(sink.count);
}

int snprintf(char* out, std::size_t capacity, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int count = vsnprintf(out, capacity, fmt, args);
  va_end(args);
  return count;
}

int vfprintf(FILE* file, const char* fmt, va_list args) { return print(file, fmt, args); }

int fprintf(FILE* file, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int count = print(file, fmt, args);
  va_end(args);
  return count;
}

int printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int count = print(stdout, fmt, args);
  va_end(args);
  return count;
}

int fputs(const char* text, FILE* file) { return write_stream(file, text, std::strlen(text)); }

int fputc(int c, FILE* file) {
  const char byte = static_cast<char>(c);
  // Returned as unsigned char, so that the byte 0xFF is not taken for EOF.
  return write_stream(file, &byte, 1) == 0 ? static_cast<unsigned char>(byte) : EOF;
}

// Nothing is held back to be written, so this just reports whether an earlier write failed.
int fflush(FILE* file) { return file != nullptr && stream_of(file).error ? EOF : 0; }

int ferror(FILE* file) { return stream_of(file).error ? 1 : 0; }

// The texts are literals behind a const_cast: callers must not write to them.
char* strerror(int error) {
  switch (error) {
    case ENOSPC: return const_cast<char*>("No space left on device");
    case ENOENT: return const_cast<char*>("No such file or directory");
    case EACCES: return const_cast<char*>("Permission denied");
    default: return const_cast<char*>("Input/output error");
  }
}

}  // extern "C"
