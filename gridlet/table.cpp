// SPDX-License-Identifier: MIT
#include "gridlet/table.h"

#include <string_view>

#include "gridlet/number_text.h"

namespace gridlet {

namespace {

constexpr int kSeparatorLine = 4;  // header line 5
constexpr int kClosingLine = 5;    // header line 6

}  // namespace

void write_field(OutStream& out, const float& v, std::size_t width) {
  char text[kNumberTextCapacity];
  const std::size_t len = number_text(v, text);
  out << std::string_view(text, len);
  for (std::size_t i = len; i < width; ++i) out << ' ';
}

void p(float a[][n]) {
  const Encoding& encoding = fout.encoding();
  for (int i = 0; i < m; ++i) {
    fout << encoding.frame();
    for (int j = 0; j < n; ++j) {
      write_field(fout, a[i][j], kFieldWidth);
      if (j < n - 1)
        fout << encoding.separator();
      else
        fout << encoding.frame() << '\n';
    }
    // With five rows, i = 0 to 3 picks index 4 and i = 4 picks index 5.
    fout << header[i < m - 1 ? kSeparatorLine : kClosingLine];
    fout.end_line();
  }
}

}  // namespace gridlet
