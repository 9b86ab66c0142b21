#include "table.h"

namespace gridlet {

namespace {
constexpr char kFrame = static_cast<char>(0xBA);      // "║"
constexpr char kSeparator = static_cast<char>(0xB3);  // "│"
constexpr std::size_t kFieldWidth = 10;
constexpr int kSeparatorLine = 4;  // header line 5
constexpr int kClosingLine = 5;    // header line 6
}  // namespace

void p(float a[][n]) {
  for (int i = 0; i < m; ++i) {
    fout << kFrame;
    for (int j = 0; j < n; ++j) {
      fout.width(kFieldWidth);
      fout << a[i][j];
      if (j < n - 1)
        fout << kSeparator;
      else
        fout << kFrame << '\n';
    }
    fout << header[i < m - 1 ? kSeparatorLine : kClosingLine];
    fout.end_line();
  }
}

}  // namespace gridlet
