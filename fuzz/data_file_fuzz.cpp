// SPDX-License-Identifier: MIT
// Any bytes as a data file, through enter and p to the result file, which
// must always be the fourteen-line table. The header lines and the cells
// are also checked against a plain model of the reading rules over the
// file's text held in memory, its numbers read a byte at a time, where
// the program reads them in place in the stream's buffers.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "gridlet/enter.h"
#include "gridlet/globals.h"
#include "gridlet/number_read.h"
#include "gridlet/number_text.h"
#include "gridlet/table.h"
#include "tests/support/memory_file.h"

namespace {

using namespace gridlet;

constexpr std::size_t kResultLines = 14;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}
void check(bool ok, const char* what) {
  if (!ok) broken(what);
}

// The file as the reader sees it: CR bytes gone, ended by a Ctrl-Z, the
// encoding's byte-order mark taken off.
std::string text_of(const std::uint8_t* data, std::size_t size, const Encoding& encoding) {
  std::string text;
  std::size_t i = encoding.mark_length(std::string_view(reinterpret_cast<const char*>(data), size));
  for (; i < size && data[i] != 0x1A; ++i)
    if (data[i] != 0x0D) text.push_back(static_cast<char>(data[i]));
  return text;
}

// The text in memory as a stream of one-byte buffers, so that the number
// read stops and goes on at every byte.
class TextBytes {
 public:
  explicit TextBytes(std::string_view text) : text_(text) {}
  std::string_view held() const { return text_.substr(at_, held_end_ - at_); }
  void skip(std::size_t count) { at_ += count; }
  bool next_buffer() {
    if (held_end_ == text_.size()) return false;
    ++held_end_;
    return true;
  }
  std::size_t consumed() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t held_end_ = 0;
};

ReadStatus read_in_memory(std::string_view text, float& cell, std::size_t& consumed) {
  TextBytes in(text);
  const ReadStatus status = read_number(in, cell);
  consumed = in.consumed();
  return status;
}

// The reading rules over the text in memory.
struct Model {
  std::string header[kHeaderLines];
  float a[m][n] = {};

  // A character is the bytes the encoding counts for its first byte, as
  // far as they continue it.
  Model(std::string_view text, const Encoding& encoding) {
    std::size_t at = 0;
    bool stopped = false;  // any flag set
    for (std::string& line : header) {
      if (stopped) continue;
      bool ended = false;
      std::size_t characters = 0;
      std::size_t left = 0;  // continuation bytes the last character may take
      while (true) {
        if (at == text.size()) {
          ended = characters < kLineCapacity - 1;
          break;
        }
        const auto c = static_cast<unsigned char>(text[at]);
        if (left > 0 && encoding.continues(c)) {
          --left;
        } else {
          if (characters == kLineCapacity - 1) break;
          ++characters;
          left = encoding.character_bytes(c) - 1;
        }
        ++at;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
      }
      stopped = ended;
    }
    for (auto& row : a)
      for (float& cell : row) {
        if (stopped) return;
        std::size_t consumed = 0;
        const ReadStatus status = read_in_memory(text.substr(at), cell, consumed);
        at += consumed;
        stopped = status != ReadStatus::stored;
      }
  }
};

// The text of a C string array up to its terminator.
std::string_view stored_line(const char* line) { return {line, ::strnlen(line, kLineBytes)}; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [-]d(.d{1,4})?e[+-]dd, with no trailing zero after the point.
bool is_number_text(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  if (i >= t.size() || !is_digit(t[i++])) return false;
  if (i < t.size() && t[i] == '.') {
    const std::size_t first = ++i;
    while (i < t.size() && is_digit(t[i])) ++i;
    const std::size_t digits = i - first;
    if (digits < 1 || digits > 4 || t[i - 1] == '0') return false;
  }
  return t.size() - i == 4 && t[i] == 'e' && (t[i + 1] == '+' || t[i + 1] == '-') &&
         is_digit(t[i + 2]) && is_digit(t[i + 3]);
}

void check_row(std::string_view line, const float* row, const Encoding& encoding) {
  const std::size_t frame = encoding.frame().size();
  check(line.size() >= 2 * frame + 2 && line.starts_with(encoding.frame()),
        "row starts with the frame");
  check(line.substr(line.size() - frame - 2) == std::string(encoding.frame()) + "\r\n",
        "row ends with the frame and CR LF");
  std::string_view rest = line.substr(frame, line.size() - 2 * frame - 2);
  for (int j = 0; j < n; ++j) {
    std::size_t end = rest.size();
    if (j < n - 1) {
      end = rest.find(encoding.separator());
      check(end != std::string_view::npos, "five separators");
    }
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(j < n - 1 ? end + encoding.separator().size() : end);
    const std::size_t text_end = field.find(' ');
    const std::string_view text = field.substr(0, text_end);
    check(is_number_text(text), "number text form");
    check(text_end == std::string_view::npos ? field.size() >= kFieldWidth
                                             : field.size() == kFieldWidth,
          "field padded to its width");
    check(field.find_first_not_of(' ', text.size()) == std::string_view::npos,
          "only spaces after the number");
    // The text is the cell to five significant digits: half a unit in the
    // fifth digit, and the half unit in the last place that reading the text
    // back into a single-precision value may add (1.00005e13 is stored just
    // below itself, shown as 1e+13, and 1e13 read back lies below 1e13).
    float back = 0;
    std::size_t consumed = 0;
    check(read_in_memory(text, back, consumed) == ReadStatus::stored && consumed == text.size(),
          "text reads back");
    const double v = row[j];
    check(std::fabs(back - v) <= 5.0001e-5 * std::fabs(v) + 0x1p-24 * std::fabs(back) + 1.5e-45,
          "text close to the cell");
  }
}

void check_result(const std::string& file, float a[][n], const Encoding& encoding, bool mark) {
  std::string_view lines[kResultLines];
  std::size_t count = 0;
  std::size_t start = 0;
  if (mark) {
    check(file.starts_with(encoding.byte_order_mark()), "the byte-order mark first");
    start = encoding.byte_order_mark().size();
  }
  for (std::size_t i = start; i < file.size(); ++i) {
    if (file[i] == '\r') check(i + 1 < file.size() && file[i + 1] == '\n', "CR only before LF");
    if (file[i] != '\n') continue;
    check(i > 0 && file[i - 1] == '\r', "LF only after CR");
    check(count < kResultLines, "at most fourteen lines");
    lines[count++] = std::string_view(file).substr(start, i + 1 - start);
    start = i + 1;
  }
  check(count == kResultLines && start == file.size(), "fourteen lines, the last ending the file");
  for (int k = 0; k < 4; ++k)
    check(lines[k].substr(0, lines[k].size() - 2) == stored_line(header[k]), "heading line");
  for (int i = 0; i < m; ++i) {
    check_row(lines[4 + 2 * i], a[i], encoding);
    const std::string_view after = lines[5 + 2 * i];
    check(after.substr(0, after.size() - 2) == stored_line(header[i < m - 1 ? 4 : 5]),
          "separator or closing line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const support::MemoryFile in("function.dat");
  static const support::MemoryFile out("function.txt");
  in.replace(std::string_view(reinterpret_cast<const char*>(data), size));

  fin.open(in.path().c_str());
  fout.open(out.path().c_str());
  check(fin.good() && fout.good(), "both files open");
  const Encoding& encoding = fin.encoding();
  const bool mark = fin.had_byte_order_mark();
  float a[m][n] = {};
  enter(a);
  check(!fin.is_open(), "enter closes fin");
  p(a);
  fout.close();
  check(!fin.io_error() && !fout.io_error(), "no system failure");

  const Model model(text_of(data, size, encoding), encoding);
  for (int k = 0; k < kHeaderLines; ++k)
    check(std::memcmp(header[k], model.header[k].c_str(), model.header[k].size() + 1) == 0,
          "header line as the model reads it");
  check(std::memcmp(a, model.a, sizeof a) == 0, "cells as the model reads them");
  for (const auto& row : a)
    for (float cell : row) check(std::isfinite(cell), "only finite cells");

  check_result(out.contents(), a, encoding, mark);
  return 0;
}
