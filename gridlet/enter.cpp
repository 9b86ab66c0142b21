#include "enter.h"

#include "number_read.h"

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
  const int end_of_line = static_cast<unsigned char>(delim);
  std::size_t stored = 0;
  bool at_end = false;
  // The count comes first: a full line stops without looking further.
  while (stored + 1 < capacity) {
    const int c = in.peek();
    if (c < 0) {
      at_end = true;
      break;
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
