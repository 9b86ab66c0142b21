// SPDX-License-Identifier: MIT
// The console on Windows: the process's console window as the display,
// written cell by cell through the console's own calls, and the console
// events (Ctrl-C, Ctrl-Break, closing the window, logging off) that end
// the program.
#include <windows.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "backend.h"
#include "cp866.h"

namespace console {

namespace {

constexpr DWORD kMillisPerSecond = 1000;
// How often a pause looks whether the window moved or changed its size.
constexpr DWORD kLookInterval = 100;
constexpr int kBackgroundShift = 4;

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
    const std::string_view glyph = cp866::utf8_glyph(static_cast<unsigned char>(i));
    glyphs[i] = glyph.empty() ? static_cast<wchar_t>(i) : utf16_of(glyph);
  }
  return glyphs;
}

constexpr std::array<wchar_t, 256> kGlyphs = make_glyphs();

// The DOS attribute byte is the console's own: text colour in the low
// four bits, background in the next three. The blink bit would be the
// console's bright background, so it shows nothing, as on a terminal.
WORD attribute_of(const Cell& cell) {
  return static_cast<WORD>(cell.fg | (cell.bg << kBackgroundShift));
}

bool same_window(const SMALL_RECT& a, const SMALL_RECT& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// Taken by a frame being written and by the console-event handler, which
// runs on a thread of its own: the handler never sees half a frame, and
// once it has restored the console no frame follows. It outlives every
// display, as the handler may come at any time.
SRWLOCK g_drawing = SRWLOCK_INIT;

class ConsoleDisplay final : public Display {
 public:
  ConsoleDisplay(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& found, bool shows_stdout);
  ~ConsoleDisplay() override;

  bool shows_stdout() const override { return shows_stdout_; }
  bool seen() const override { return !handed_back_; }
  void present(const Screen& screen) override;
  void wait(const Screen& screen, unsigned seconds) override;
  void finish(const Screen& screen, bool exiting) override;

  // With g_drawing held: the console as it was found, and no frame after
  // this.
  void hand_back();

 private:
  void draw(const Screen& screen);

  HANDLE output_;
  WORD saved_attributes_;
  CONSOLE_CURSOR_INFO saved_cursor_{};
  // The part of the console's buffer on view when the last frame went out.
  SMALL_RECT window_;
  bool shows_stdout_;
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
    case CTRL_SHUTDOWN_EVENT:
      hand_back_for_event();
      break;
    default: break;
  }
  // The system's own handling follows, which ends the program with the
  // status Windows gives that event.
  return FALSE;
}

ConsoleDisplay::ConsoleDisplay(HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& found,
                               bool shows_stdout)
    : output_(output), saved_attributes_(found.wAttributes), window_(found.srWindow),
      shows_stdout_(shows_stdout) {
  GetConsoleCursorInfo(output_, &saved_cursor_);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

// An event handler that holds the console is ending the program, perhaps
// from this very thread: the console is its to hand back then.
ConsoleDisplay::~ConsoleDisplay() {
  if (TryAcquireSRWLockExclusive(&g_drawing) == 0) return;
  hand_back();
  SetConsoleCtrlHandler(on_console_event, FALSE);
  ReleaseSRWLockExclusive(&g_drawing);
  CloseHandle(output_);
}

void ConsoleDisplay::hand_back() {
  if (handed_back_) return;
  handed_back_ = true;
  SetConsoleTextAttribute(output_, saved_attributes_);
  SetConsoleCursorInfo(output_, &saved_cursor_);
}

// The whole screen in one write, at the top left of the window on view,
// however long the buffer beneath it; the cursor where the program left
// it.
void ConsoleDisplay::draw(const Screen& screen) {
  if (handed_back_) return;
  CONSOLE_SCREEN_BUFFER_INFO now{};
  if (GetConsoleScreenBufferInfo(output_, &now) != 0) window_ = now.srWindow;
  std::array<CHAR_INFO, kColumns * kRows> cells{};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = screen.cells()[i];
    cells[i].Char.UnicodeChar = kGlyphs[cell.ch];
    cells[i].Attributes = attribute_of(cell);
  }
  SMALL_RECT region{window_.Left, window_.Top, static_cast<SHORT>(window_.Left + kColumns - 1),
                    static_cast<SHORT>(window_.Top + kRows - 1)};
  WriteConsoleOutputW(output_, cells.data(), COORD{kColumns, kRows}, COORD{0, 0}, &region);
  SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(window_.Left + screen.col()),
                                          static_cast<SHORT>(window_.Top + screen.row())});
}

void ConsoleDisplay::present(const Screen& screen) {
  AcquireSRWLockExclusive(&g_drawing);
  draw(screen);
  ReleaseSRWLockExclusive(&g_drawing);
}

// Nothing is read meanwhile: keys typed stay queued for whoever reads
// next, undrawn. A window scrolled or resized gets the screen again.
void ConsoleDisplay::wait(const Screen& screen, unsigned seconds) {
  const ULONGLONG end = GetTickCount64() + ULONGLONG{seconds} * kMillisPerSecond;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    const ULONGLONG left = end - now;
    Sleep(left < kLookInterval ? static_cast<DWORD>(left) : kLookInterval);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output_, &info) != 0 && !same_window(info.srWindow, window_)) {
      present(screen);
    }
  }
}

void ConsoleDisplay::finish(const Screen& screen, bool /*exiting*/) {
  if (TryAcquireSRWLockExclusive(&g_drawing) == 0) return;  // as in the destructor
  draw(screen);
  hand_back();
  ReleaseSRWLockExclusive(&g_drawing);
}

}  // namespace

// The console's output buffer, whichever handles standard output and
// standard error are: none when the process has no console at all.
std::unique_ptr<Display> Display::open() {
  const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    0, nullptr);
  if (output == INVALID_HANDLE_VALUE) return nullptr;
  CONSOLE_SCREEN_BUFFER_INFO found{};
  if (GetConsoleScreenBufferInfo(output, &found) == 0) {
    CloseHandle(output);
    return nullptr;
  }
  DWORD mode = 0;
  const bool shows_stdout = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  return std::make_unique<ConsoleDisplay>(output, found, shows_stdout);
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
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD put = 0;
    const DWORD count = bytes.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bytes.size());
    if (WriteFile(output, bytes.data(), count, &put, nullptr) == 0 || put == 0) return;
    bytes.remove_prefix(put);
  }
}

}  // namespace console
