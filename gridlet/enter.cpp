// SPDX-License-Identifier: MIT
#include "enter.h"

#include "number_read.h"

namespace gridlet {

namespace {

constexpr int kHeadingLines = 4;  // header lines copied to the result file

constexpr bool is_continuation(int c) { return (c & 0xC0) == 0x80; }

// How many continuation bytes may follow a UTF-8 lead byte. Counting them
// from the lead keeps every character at four bytes or fewer, whatever a
// broken stretch of the file holds.
constexpr std::size_t continuation_bytes(int lead) {
  if ((lead & 0xE0) == 0xC0) return 1;
  if ((lead & 0xF0) == 0xE0) return 2;
  if ((lead & 0xF8) == 0xF0) return 3;
  return 0;
}

}  // namespace

InStream& getline(InStream& in, char* s, std::size_t capacity, char delim) {
  if (!in.good()) {
    s[0] = '\0';
    in.setstate(failbit);
    return in;
  }
  const bool utf8 = in.encoding() == Encoding::utf8;
  const std::size_t limit = capacity - 1;  // characters
  const int end_of_line = static_cast<unsigned char>(delim);
  std::size_t stored = 0;      // bytes
  std::size_t characters = 0;
  std::size_t continuing = 0;  // bytes the last character may still take
  bool at_end = false;
  while (true) {
    // In code page 866 the count comes first: a full line stops without
    // looking further. In UTF-8 the bytes that continue the last
    // character still belong to it, so the next byte is looked at.
    if (!utf8 && characters == limit) break;
    const int c = in.peek();
    if (c < 0) {
      // A full line has not met the end: the next read will.
      at_end = characters < limit;
      break;
    }
    if (utf8 && continuing > 0 && is_continuation(c)) {
      --continuing;
    } else {
      if (characters == limit) break;
      ++characters;
      continuing = utf8 ? continuation_bytes(c) : 0;
    }
    in.take();
    if (c == end_of_line) break;
    s[stored++] = static_cast<char>(c);
  }
  s[stored] = '\0';
  if (at_end) in.setstate(stored == 0 ? eofbit | failbit : eofbit);
  return in;
}

InStream& operator>>(InStream& in, float& cell) {
  if (!in.good()) return in;
  switch (read_number(in, cell)) {
    case ReadStatus::stored:
      break;
    case ReadStatus::failed:
      in.setstate(failbit);
      break;
    case ReadStatus::failed_at_end:
      in.setstate(failbit | eofbit);
      break;
  }
  return in;
}

void enter(float a[][n]) {
  fout.set_encoding(fin.encoding());
  if (fin.had_byte_order_mark()) fout << kByteOrderMark;
  for (int line = 0; line < kHeaderLines; ++line) {
    getline(fin, header[line], kLineCapacity, '\n');
    if (line < kHeadingLines) {
      fout << header[line];
      fout.end_line();
    }
  }
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) fin >> a[i][j];
  fin.close();
}

}  // namespace gridlet
