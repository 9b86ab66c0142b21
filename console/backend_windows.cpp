// SPDX-License-Identifier: MIT
// The console on Windows: the process's console window as the display,
// written cell by cell through the console's own calls, and the console
// events (Ctrl-C, Ctrl-Break, closing the window, logging off) that end
// the program.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "system/cp866.h"
#include "system/environment.h"
#include "system/write_windows.h"

namespace console {

namespace {

constexpr DWORD kMillisPerSecond = 1000;
// How often a pause looks whether the window moved or changed its size.
constexpr DWORD kLookInterval = 100;
constexpr int kBackgroundShift = 4;
// The most cells one write hands the console: it takes a call's cells
// through a buffer of limited size.
constexpr int kMostCellsPerWrite = 4096;

// Code page 866 as UTF-16, from the one table of its glyphs: every glyph
// is a single character of the Basic Multilingual Plane.
constexpr wchar_t utf16_of(std::string_view utf8) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(utf8[i]));
  };
  switch (utf8.size()) {
    case 1: return static_cast<wchar_t>(byte(0));
    case 2: return static_cast<wchar_t>(((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu));
    default:
      return static_cast<wchar_t>(((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) |
                                  (byte(2) & 0x3Fu));
  }
}

constexpr std::array<wchar_t, 256> make_glyphs() {
  std::array<wchar_t, 256> glyphs{};
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const std::string_view glyph = sys::cp866::utf8_glyph(static_cast<unsigned char>(i));
    glyphs[i] = glyph.empty() ? static_cast<wchar_t>(i) : utf16_of(glyph);
  }
  return glyphs;
}

constexpr std::array<wchar_t, 256> kGlyphs = make_glyphs();

// The DOS attribute byte is the console's own: text colour in the low
// four bits, background in the next three. The blink bit would be the
// console's bright background, so it shows nothing, as on a terminal.
WORD dos_attribute(const Cell& cell) {
  return static_cast<WORD>(cell.fg | (cell.bg << kBackgroundShift));
}

// The window's size, which a scroll leaves alone.
COORD window_size(const SMALL_RECT& window) {
  return COORD{static_cast<SHORT>(window.Right - window.Left + 1),
               static_cast<SHORT>(window.Bottom - window.Top + 1)};
}

bool same_coord(COORD a, COORD b) { return a.X == b.X && a.Y == b.Y; }

bool inside(COORD at, const SMALL_RECT& window) {
  return at.X >= window.Left && at.X <= window.Right && at.Y >= window.Top && at.Y <= window.Bottom;
}

bool same_rect(const SMALL_RECT& a, const SMALL_RECT& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// Where a span of `length` cells begins that holds `at`, moved as little
// as it takes from `start`, and within a buffer `limit` cells long.
SHORT span_holding(SHORT start, SHORT length, SHORT at, SHORT limit) {
  if (at < start) start = at;
  if (at >= start + length) start = static_cast<SHORT>(at - length + 1);
  return std::clamp<SHORT>(start, 0, std::max<SHORT>(0, static_cast<SHORT>(limit - length)));
}

// The screen's top left: the window's, where the output ends and the user
// reads it. A window scrolled back from the cursor (the user reading
// earlier output while a script starts the program) is left where it is,
// and the screen goes to the window-sized part of the buffer that holds
// the cursor, moved from the window as little as it takes: the history
// being read is never written, and what follows the program follows its
// screen.
COORD origin_of(const CONSOLE_SCREEN_BUFFER_INFO& found) {
  const SMALL_RECT& window = found.srWindow;
  const COORD size = window_size(window);
  const COORD at = found.dwCursorPosition;
  if (inside(at, window)) return COORD{window.Left, window.Top};
  return COORD{span_holding(window.Left, size.X, at.X, found.dwSize.X),
               span_holding(window.Top, size.Y, at.Y, found.dwSize.Y)};
}

// A console nobody can see: no window at all (a program started without
// one, as schedulers and services start them), or a window hidden as this
// process was started. A pseudo console's stand-in window is hidden too
// while its terminal shows everything, so a hidden window alone does not
// count.
bool console_unseen() {
  const HWND window = GetConsoleWindow();
  if (window == nullptr) return true;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const bool started_hidden =
      (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE;
  return started_hidden && IsWindowVisible(window) == 0;
}

// Taken by a frame being written and by the console-event handler, which
// runs on a thread of its own: the handler never sees half a frame, and
// once it has restored the console no frame follows. It outlives every
// display, as the handler may come at any time.
SRWLOCK g_drawing = SRWLOCK_INIT;

class ConsoleDisplay final : public Display {
 public:
  ConsoleDisplay(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& found, bool shows_stdout,
                 bool colours);
  ~ConsoleDisplay() override;

  bool shows_stdout() const override { return shows_stdout_; }
  bool seen() const override { return last_whole_ && !handed_back_; }
  void present(const Screen& screen) override;
  void wait(const Screen& screen, unsigned seconds) override;
  void finish(const Screen& screen, bool exiting) override;

  // With g_drawing held: the console as it was found, and no frame after
  // this.
  void hand_back();

 private:
  void draw(const Screen& screen, bool last);
  bool write_cells();
  void put_cursor(bool last);
  bool follow_resize();
  WORD attribute_of(const Cell& cell) const;

  HANDLE output_;
  WORD saved_attributes_;
  CONSOLE_CURSOR_INFO saved_cursor_{};
  // What the console let be read and set: only that is handed back.
  bool cursor_saved_ = false;
  bool handler_set_ = false;
  // Where frames go: origin_of() the console as found, or the window's top
  // left as it was when the window last changed its size. A scroll by the
  // user moves neither.
  COORD origin_;
  COORD size_;
  // The cursor the last frame wants, and the cursor as last put, so that
  // an unchanged one is not put again: putting it moves a window scrolled
  // away back to it.
  COORD wanted_{-1, -1};
  COORD cursor_{-1, -1};
  // The frame's cells, the whole window's worth, kept between frames.
  std::vector<CHAR_INFO> cells_;
  bool shows_stdout_;
  bool colours_;
  // Every cell of the last frame reached the console.
  bool last_whole_ = false;
  bool handed_back_ = false;
};

// The console as it was found, before the program ends on an event. Held
// from here to the end: no frame follows.
void hand_back_for_event() {
  AcquireSRWLockExclusive(&g_drawing);
  if (auto* display = static_cast<ConsoleDisplay*>(current_display())) display->hand_back();
}

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      hand_back_for_event();
      // What the system's own handler does for these, done here: not
      // every console host ends the program with this status itself.
      ExitProcess(STATUS_CONTROL_C_EXIT);
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: hand_back_for_event(); break;
    default: break;
  }
  // The system's own handling follows, which ends the program with the
  // status Windows gives that event.
  return FALSE;
}

ConsoleDisplay::ConsoleDisplay(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& found,
                               bool shows_stdout, bool colours)
    : output_(output),
      saved_attributes_(found.wAttributes),
      origin_(origin_of(found)),
      size_(window_size(found.srWindow)),
      cursor_(found.dwCursorPosition),
      shows_stdout_(shows_stdout),
      colours_(colours) {
  cursor_saved_ = GetConsoleCursorInfo(output_, &saved_cursor_) != 0;
  // Without the handler Ctrl-C still ends the program, as the system does,
  // with every cell as drawn; nothing else depends on it.
  handler_set_ = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

// An event handler that holds the console is ending the program, perhaps
// from this very thread: the console is its to hand back then.
ConsoleDisplay::~ConsoleDisplay() {
  if (TryAcquireSRWLockExclusive(&g_drawing) == 0) return;
  hand_back();
  if (handler_set_) SetConsoleCtrlHandler(on_console_event, FALSE);
  ReleaseSRWLockExclusive(&g_drawing);
  CloseHandle(output_);
}

void ConsoleDisplay::hand_back() {
  if (handed_back_) return;
  handed_back_ = true;
  SetConsoleTextAttribute(output_, saved_attributes_);
  if (cursor_saved_) SetConsoleCursorInfo(output_, &saved_cursor_);
}

// Without colours every cell takes the console's own, as found.
WORD ConsoleDisplay::attribute_of(const Cell& cell) const {
  return colours_ ? dos_attribute(cell) : saved_attributes_;
}

// A window of another size becomes the place drawn in, where it is now;
// true then.
bool ConsoleDisplay::follow_resize() {
  CONSOLE_SCREEN_BUFFER_INFO now{};
  if (GetConsoleScreenBufferInfo(output_, &now) == 0) return false;
  const COORD size = window_size(now.srWindow);
  if (same_coord(size, size_)) return false;
  origin_ = COORD{now.srWindow.Left, now.srWindow.Top};
  size_ = size;
  return true;
}

// The whole window: the screen at its top left as far as it fits, every
// other cell blank in the screen's current colours, as a clear leaves
// them. The cursor where the program left it, kept inside the screen.
// `last`: the frame the program ends on.
void ConsoleDisplay::draw(const Screen& screen, bool last) {
  if (handed_back_) return;
  follow_resize();
  const int cols = size_.X;
  const int rows = size_.Y;
  last_whole_ = false;
  if (cols <= 0 || rows <= 0) return;
  const Colours colours = screen.colours();
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = attribute_of(Cell{' ', colours.fg, colours.bg, false});
  cells_.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), blank);
  for (int row = 0; row < std::min(rows, kRows); ++row) {
    for (int col = 0; col < std::min(cols, kColumns); ++col) {
      const Cell& cell = screen.at(row, col);
      CHAR_INFO& out = cells_[static_cast<std::size_t>(row * cols + col)];
      out.Char.UnicodeChar = kGlyphs[cell.ch];
      out.Attributes = attribute_of(cell);
    }
  }
  last_whole_ = write_cells();
  wanted_ = COORD{static_cast<SHORT>(origin_.X + std::min(screen.col(), cols - 1)),
                  static_cast<SHORT>(origin_.Y + std::min(screen.row(), rows - 1))};
  put_cursor(last);
}

// The frame's cells at the origin, in bands of rows: a console takes only
// so many cells in one call. False when the console refused any of them,
// as a terminal's failed write is.
bool ConsoleDisplay::write_cells() {
  const int cols = size_.X;
  const int rows = size_.Y;
  const int band = std::max(1, kMostCellsPerWrite / cols);
  bool whole = true;
  for (int top = 0; top < rows; top += band) {
    const int height = std::min(band, rows - top);
    SMALL_RECT region{origin_.X, static_cast<SHORT>(origin_.Y + top),
                      static_cast<SHORT>(origin_.X + cols - 1),
                      static_cast<SHORT>(origin_.Y + top + height - 1)};
    const SMALL_RECT asked = region;
    if (WriteConsoleOutputW(output_, &cells_[static_cast<std::size_t>(top * cols)],
                            COORD{static_cast<SHORT>(cols), static_cast<SHORT>(height)},
                            COORD{0, 0}, &region) == 0 ||
        !same_rect(region, asked)) {
      whole = false;  // refused, or cut to a buffer smaller than the frame
    }
  }
  return whole;
}

// Putting the cursor where the window does not show it scrolls the window
// to it, and the window is the user's: the cursor is put while the window
// shows its place, and otherwise once it does (a pause looks). The last
// frame's cursor is put wherever it is, for whatever follows the program
// to land there, and the window is put back where the user had it.
void ConsoleDisplay::put_cursor(bool last) {
  if (same_coord(wanted_, cursor_)) return;
  CONSOLE_SCREEN_BUFFER_INFO now{};
  if (GetConsoleScreenBufferInfo(output_, &now) == 0) return;
  const bool shown = inside(wanted_, now.srWindow);
  if (!shown && !last) return;
  if (SetConsoleCursorPosition(output_, wanted_) == 0) return;
  cursor_ = wanted_;
  if (shown) return;
  CONSOLE_SCREEN_BUFFER_INFO moved{};
  if (GetConsoleScreenBufferInfo(output_, &moved) != 0 &&
      !same_rect(moved.srWindow, now.srWindow)) {
    SetConsoleWindowInfo(output_, TRUE, &now.srWindow);
  }
}

void ConsoleDisplay::present(const Screen& screen) {
  AcquireSRWLockExclusive(&g_drawing);
  draw(screen, false);
  ReleaseSRWLockExclusive(&g_drawing);
}

// Nothing is read meanwhile: keys typed stay queued for whoever reads
// next, undrawn. A window of another size gets the screen again; one
// scrolled keeps what it shows, and gets the cursor once it shows its
// place.
void ConsoleDisplay::wait(const Screen& screen, unsigned seconds) {
  const ULONGLONG end = GetTickCount64() + ULONGLONG{seconds} * kMillisPerSecond;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    const ULONGLONG left = end - now;
    Sleep(left < kLookInterval ? static_cast<DWORD>(left) : kLookInterval);
    AcquireSRWLockExclusive(&g_drawing);
    if (follow_resize()) {
      draw(screen, false);
    } else if (!handed_back_) {
      put_cursor(false);
    }
    ReleaseSRWLockExclusive(&g_drawing);
  }
}

void ConsoleDisplay::finish(const Screen& screen, bool /*exiting*/) {
  if (TryAcquireSRWLockExclusive(&g_drawing) == 0) return;  // as in the destructor
  draw(screen, true);
  hand_back();
  ReleaseSRWLockExclusive(&g_drawing);
}

}  // namespace

// The console's output buffer, whichever handles standard output and
// standard error are: none when the process has no console at all, or
// one nobody sees.
std::unique_ptr<Display> Display::open() {
  const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) return nullptr;
  CONSOLE_SCREEN_BUFFER_INFO found{};
  if (GetConsoleScreenBufferInfo(output, &found) == 0 || console_unseen()) {
    CloseHandle(output);
    return nullptr;
  }
  DWORD mode = 0;
  const bool shows_stdout = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  return std::make_unique<ConsoleDisplay>(output, found, shows_stdout,
                                          !sys::is_set(std::getenv("NO_COLOR")));
}

void wait_undisplayed(unsigned seconds) {
  const ULONGLONG end = GetTickCount64() + ULONGLONG{seconds} * kMillisPerSecond;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    Sleep(static_cast<DWORD>(end - now));
  }
}

// No signal ends a process whose pipe lost its reader here: the write
// fails already.
void fail_writes_to_closed_pipes() {}

// A reader that has gone away loses the rest, never the exit status.
void write_stdout(std::string_view bytes) {
  int ignored = 0;
  sys::write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes, ignored);
}

}  // namespace console
