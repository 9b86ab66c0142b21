// SPDX-License-Identifier: MIT
#include "gridlet/enter.h"

#include "gridlet/number_read.h"

namespace gridlet {

namespace {

constexpr int kHeadingLines = 4;  // header lines copied to the result file

}  // namespace

InStream& getline(InStream& in, char* s, std::size_t capacity, char delim) {
  if (!in.good()) {
    s[0] = '\0';
    in.setstate(failbit);
    return in;
  }
  const Encoding& encoding = in.encoding();
  const std::size_t limit = capacity - 1;  // characters
  const int end_of_line = static_cast<unsigned char>(delim);
  std::size_t stored = 0;  // bytes
  std::size_t characters = 0;
  std::size_t continuing = 0;  // bytes the last character may still take
  bool at_end = false;
  while (true) {
    // A full line stops without looking further, unless bytes that
    // continue its last character may still follow: they belong to it.
    if (characters == limit && continuing == 0) break;
    const int c = in.peek();
    if (c < 0) {
      // A full line has not met the end: the next read will.
      at_end = characters < limit;
      break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (continuing > 0 && encoding.continues(byte)) {
      --continuing;
    } else {
      if (characters == limit) break;
      ++characters;
      continuing = encoding.character_bytes(byte) - 1;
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
    case ReadStatus::stored: break;
    case ReadStatus::failed: in.setstate(failbit); break;
    case ReadStatus::failed_at_end: in.setstate(failbit | eofbit); break;
  }
  return in;
}

void enter(float a[][n]) {
  fout.set_encoding(fin.encoding());
  if (fin.had_byte_order_mark()) fout << fin.encoding().byte_order_mark();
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
