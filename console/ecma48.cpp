// SPDX-License-Identifier: MIT
#include "console/ecma48.h"

#include <charconv>

namespace console {

namespace {

constexpr std::string_view kCsi = "\x1b[";  // what every control sequence begins with
constexpr char kPositionFinal = 'H';        // CUP
constexpr char kForwardFinal = 'C';         // CUF
constexpr char kDownFinal = 'B';            // CUD
constexpr char kUpFinal = 'A';              // CUU
constexpr char kRepeatFinal = 'b';          // REP
constexpr char kEraseCharsFinal = 'X';      // ECH
constexpr char kEraseFinal = 'J';           // ED
constexpr char kAttributesFinal = 'm';      // SGR
constexpr char kMarginsFinal = 'r';         // DECSTBM
constexpr int kEraseAll = 2;
constexpr int kFirstBright = 8;
constexpr int kTextBase = 30;
constexpr int kBrightTextBase = 90;
constexpr int kBackgroundBase = 40;
constexpr int kDirectText = 38;
constexpr int kDirectBackground = 48;
constexpr int kDirectRgb = 2;
constexpr int kIndexed = 5;
// Starts at one so that 0 counts as a digit; 80 gives 2. A minus sign is not counted, so n must
// not be negative.
std::size_t digits(int n) {
  std::size_t count = 1;
  for (; n >= 10; n /= 10) ++count;
  return count;
}

// A cursor control put together before it joins the frame in one append:
// CSI, at most two numbers, the final byte.
class Csi {
 public:
  Csi() { add(kCsi); }
  void add(std::string_view text) {
    text.copy(bytes_.data() + size_, text.size());
    size_ += text.size();
  }
  void add(int n) {
    size_ = static_cast<std::size_t>(
        std::to_chars(bytes_.data() + size_, bytes_.data() + bytes_.size(), n).ptr - bytes_.data());
  }
  void append_to(std::string& out, char final) {
    // The final byte goes into the buffer itself, so a Csi is spent after one call.
    bytes_[size_++] = final;
    out.append(bytes_.data(), size_);
  }

 private:
  // Left uninitialised: only the first size_ bytes mean anything. Two full-length ints with CSI,
  // ";" and the final byte still fit.
  std::array<char, 32> bytes_;
  std::size_t size_ = 0;
};

// CSI, one number, the final byte.
void put_sequence(std::string& out, int n, char final) {
  Csi csi;
  csi.add(n);
  csi.append_to(out, final);
}

}  // namespace

void put_position(std::string& out, int row, int col, bool both) {
  Csi csi;
  // The row must be given whenever the column is, since the column is the second parameter: (0, 0)
  // gives CSI H, (3, 0) CSI 4H and (0, 4) CSI 1;5H.
  if (both || row > 0 || col > 0) csi.add(row + 1);
  if (both || col > 0) {
    csi.add(";");
    csi.add(col + 1);
  }
  csi.append_to(out, kPositionFinal);
}

// Measures the short form only, not the one `both` asks for: (0, 4) takes 6 bytes.
std::size_t position_size(int row, int col) {
  std::size_t size = kCsi.size() + 1;
  if (row > 0 || col > 0) size += digits(row + 1);
  if (col > 0) size += 1 + digits(col + 1);
  return size;
}

void put_forward(std::string& out, int cells) {
  Csi csi;
  if (cells > 1) csi.add(cells);
  csi.append_to(out, kForwardFinal);
}

std::size_t forward_size(int cells) { return kCsi.size() + (cells > 1 ? digits(cells) : 0) + 1; }

// One row with the parameter left to its ECMA-48 default of 1.
void put_down(std::string& out, int rows) {
  Csi csi;
  if (rows > 1) csi.add(rows);
  csi.append_to(out, kDownFinal);
}
void put_up(std::string& out, int rows) {
  Csi csi;
  if (rows > 1) csi.add(rows);
  csi.append_to(out, kUpFinal);
}
std::size_t vertical_size(int rows) { return kCsi.size() + (rows > 1 ? digits(rows) : 0) + 1; }

void put_repeat(std::string& out, int times) { put_sequence(out, times, kRepeatFinal); }
std::size_t repeat_size(int times) { return kCsi.size() + digits(times) + 1; }

void put_erase_chars(std::string& out, int cells) { put_sequence(out, cells, kEraseCharsFinal); }
std::size_t erase_chars_size(int cells) { return kCsi.size() + digits(cells) + 1; }

void put_erase_screen(std::string& out) { put_sequence(out, kEraseAll, kEraseFinal); }

int text_param(int ansi) {
  // The bright colours sit in a range of their own: 7 gives 37, 8 gives 90, 15 gives 97.
  return ansi < kFirstBright ? kTextBase + ansi : kBrightTextBase + ansi - kFirstBright;
}
// Holds for 0-7 only: 8 would give 48, which introduces an indexed or direct colour.
int background_param(int ansi) { return kBackgroundBase + ansi; }

Sgr::Sgr() {
  kCsi.copy(bytes_.data(), kCsi.size());
  size_ = kCsi.size();
}

void Sgr::add(int param) {
  if (!empty()) bytes_[size_++] = ';';
  size_ = static_cast<std::size_t>(
      std::to_chars(bytes_.data() + size_, bytes_.data() + bytes_.size(), param).ptr -
      bytes_.data());
}

void Sgr::add_indexed(int ansi, bool background) {
  add(background ? kDirectBackground : kDirectText);
  add(kIndexed);
  add(ansi);
}

void Sgr::add_direct(int r, int g, int b, bool background) {
  add(background ? kDirectBackground : kDirectText);
  add(kDirectRgb);
  add(r);
  add(g);
  add(b);
}

// The constructor has already stored CSI, so that length means no parameter yet.
bool Sgr::empty() const { return size_ == kCsi.size(); }

// The final byte goes to `out` alone, leaving the buffer open to more parameters. Check empty()
// first: without parameters this would send CSI m, a reset.
void Sgr::append_to(std::string& out) const {
  out.append(bytes_.data(), size_);
  out += kAttributesFinal;
}

std::string ecma48(Control control, int first, int second) {
  std::string out;
  Sgr sgr;
  switch (control) {
    case Control::kPosition: put_position(out, first, second, true); break;
    case Control::kShortPosition: put_position(out, first, second); break;
    case Control::kForward: put_forward(out, first); break;
    case Control::kDown: put_down(out, first); break;
    case Control::kUp: put_up(out, first); break;
    case Control::kNextLine: out = kNextLine; break;
    case Control::kRepeat:
      out += static_cast<char>(first);
      put_repeat(out, second - 1);
      break;
    case Control::kEraseChars: put_erase_chars(out, first); break;
    case Control::kEraseScreen: put_erase_screen(out); break;
    case Control::kTextColour: sgr.add(text_param(first)); break;
    case Control::kBackground: sgr.add(background_param(first)); break;
    case Control::kIndexedText: sgr.add_indexed(first, false); break;
    case Control::kIndexedBackground: sgr.add_indexed(first, true); break;
    case Control::kBold: sgr.add(kBoldParam); break;
    case Control::kBlink: sgr.add(kBlinkParam); break;
    case Control::kReset: out = kResetAttributes; break;
    case Control::kShortReset: out = kShortResetAttributes; break;
    case Control::kMargins: {
      Csi csi;
      csi.add(first + 1);
      csi.add(";");
      csi.add(second + 1);
      csi.append_to(out, kMarginsFinal);
      break;
    }
    case Control::kAutoWrap: out = kAutoWrapOn; break;
  }
  if (!sgr.empty()) sgr.append_to(out);
  return out;
}

}  // namespace console
