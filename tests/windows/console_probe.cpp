// SPDX-License-Identifier: MIT
// The console as Windows users have it, for the wine check: sets up the
// console this probe runs in, starts a program in it and reads back what
// the program left there.
//
//   console_probe CASE FOLDER PROGRAM
//
// runs PROGRAM in FOLDER, which then holds what was seen:
//
//   wide      a 120x30 window whose buffer is the window, every cell full of
//             earlier output in yellow on blue (also the console's
//             colours): mid.txt and end.txt, the window's top left 80x25
//             as pictures (tests/support/golden.h) once the card shows and
//             after the end; mid.outside and end.outside, the cells beside
//             and below them that are not blank, and their attributes
//   tall      a 20-row window at the top of a 300-row buffer full of earlier
//             output: mid.txt (20 rows of it drawn), window.txt (the
//             window's top as the program ran, lowest and highest),
//             history.txt (rows below the window changed)
//   scrolled  a 120x30 window at the foot of a 300-row buffer full of
//             earlier output, scrolled to row 100 once the card shows:
//             mid.txt, end.txt (the foot's top-left 80x25 after the end),
//             history.txt (rows above the card's changed), window.txt (the
//             tops the window showed from the scroll to the end)
//   back      the same buffer, its cursor on the last row, the window
//             scrolled back to row 100 before the program starts (a script
//             starts it while the user reads back): mid.txt and end.txt at
//             the foot, window.txt, history.txt, and next.txt, where two
//             lines written after the end land and the cursor after them
//   shrunk    as back, but the window at the foot, and once the card shows
//             the window put at the top and the buffer cut to 200 rows,
//             so that the screen's rows are gone: standard error to
//             FOLDER/stderr
//   resized   as scrolled, but the window made 100x28 at row 200 once the
//             card shows: mid.txt and mid.outside there once the card is
//             drawn again, history.txt (rows above and below it changed)
//   hidden    the program started with no console window, standard output
//             and error to FOLDER/stdout and FOLDER/stderr
//
// and always FOLDER/status, the program's exit status. Exits 0 when all of
// that could be done, 1 when the console refused the setup.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/golden.h"

namespace {

constexpr WORD kHistoryAttribute =
    FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE;  // yellow on blue
constexpr SHORT kWideColumns = 120;
constexpr SHORT kWideRows = 30;
constexpr SHORT kTallBuffer = 300;
constexpr SHORT kTallWindow = 20;
constexpr SHORT kScrolledTo = 100;
constexpr SHORT kResizedColumns = 100;
constexpr SHORT kResizedRows = 28;
constexpr SHORT kResizedTo = 200;
constexpr SHORT kShrunkBuffer = 200;
// The window at the foot of the tall buffer, as a console opens on one.
constexpr SHORT kFoot = kTallBuffer - kWideRows;
constexpr DWORD kRedrawPatience = 5'000;
constexpr DWORD kCardPatience = 20'000;
constexpr DWORD kEndPatience = 30'000;
constexpr DWORD kLook = 50;
// How long a window stays put before it counts as shown: a user sees a
// window the program moves and leaves, never one put back at once.
constexpr DWORD kHeld = 1'000;
constexpr int kBackgroundShift = 4;

struct Console {
  HANDLE out;
  std::string folder;
};

// What history row `row` holds at column `col`: different on every row,
// so a row drawn over or moved shows.
wchar_t history_char(int row, int col) { return static_cast<wchar_t>(L'a' + (row + col) % 26); }

CONSOLE_SCREEN_BUFFER_INFO info(const Console& c) {
  CONSOLE_SCREEN_BUFFER_INFO i{};
  GetConsoleScreenBufferInfo(c.out, &i);
  return i;
}

bool set_buffer(const Console& c, SHORT cols, SHORT rows, SMALL_RECT window) {
  // Shrinking the window first lets a smaller buffer be set.
  SMALL_RECT tiny{0, 0, 0, 0};
  SetConsoleWindowInfo(c.out, TRUE, &tiny);
  return SetConsoleScreenBufferSize(c.out, COORD{cols, rows}) != 0 &&
         SetConsoleWindowInfo(c.out, TRUE, &window) != 0;
}

// With no `cursor`, the cursor goes where no frame puts it: once it has
// moved, a frame is whole.
void fill_history(const Console& c, SHORT cols, SHORT rows, const COORD* cursor = nullptr) {
  std::vector<CHAR_INFO> line(static_cast<std::size_t>(cols));
  for (SHORT row = 0; row < rows; ++row) {
    for (SHORT col = 0; col < cols; ++col) {
      line[static_cast<std::size_t>(col)].Char.UnicodeChar = history_char(row, col);
      line[static_cast<std::size_t>(col)].Attributes = kHistoryAttribute;
    }
    SMALL_RECT region{0, row, static_cast<SHORT>(cols - 1), row};
    WriteConsoleOutputW(c.out, line.data(), COORD{cols, 1}, COORD{0, 0}, &region);
  }
  SetConsoleTextAttribute(c.out, kHistoryAttribute);
  const SMALL_RECT window = info(c).srWindow;
  SetConsoleCursorPosition(c.out, cursor != nullptr ? *cursor : COORD{window.Right, window.Bottom});
}

std::vector<CHAR_INFO> read_rect(const Console& c, SHORT left, SHORT top, SHORT cols, SHORT rows) {
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
  SMALL_RECT region{left, top, static_cast<SHORT>(left + cols - 1),
                    static_cast<SHORT>(top + rows - 1)};
  ReadConsoleOutputW(c.out, cells.data(), COORD{cols, rows}, COORD{0, 0}, &region);
  return cells;
}

// The 80x25 at (left, top) as a picture, as far as `rows` of it go.
std::string picture_at(const Console& c, SHORT left, SHORT top, SHORT rows) {
  const SHORT shown = std::min<SHORT>(rows, console::kRows);
  const std::vector<CHAR_INFO> cells = read_rect(c, left, top, console::kColumns, shown);
  golden::Picture picture;
  for (int row = 0; row < shown; ++row) {
    for (int col = 0; col < console::kColumns; ++col) {
      const CHAR_INFO& cell = cells[static_cast<std::size_t>(row * console::kColumns + col)];
      golden::Shown& out = picture.at(row, col);
      out.ch = cell.Char.UnicodeChar;
      out.fg = cell.Attributes & 0xF;
      out.bg = (cell.Attributes >> kBackgroundShift) & 0x7;
    }
  }
  const COORD cursor = info(c).dwCursorPosition;
  picture.cursor_row = cursor.Y - top + 1;
  picture.cursor_col = cursor.X - left + 1;
  return golden::render(picture);
}

// The cells of the window at (left, top) outside its top-left 80x25 that
// are not blank, and the attributes of all of them.
std::string outside_card(const Console& c, SHORT left, SHORT top, SHORT cols, SHORT rows) {
  const std::vector<CHAR_INFO> cells = read_rect(c, left, top, cols, rows);
  int not_blank = 0;
  std::vector<WORD> attributes;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      if (row < console::kRows && col < console::kColumns) continue;
      const CHAR_INFO& cell = cells[static_cast<std::size_t>(row * cols + col)];
      if (cell.Char.UnicodeChar != L' ') ++not_blank;
      if (std::find(attributes.begin(), attributes.end(), cell.Attributes) == attributes.end()) {
        attributes.push_back(cell.Attributes);
      }
    }
  }
  std::string out = "not blank " + std::to_string(not_blank) + ", attributes";
  for (WORD a : attributes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " %02x", a);
    out += hex;
  }
  return out + "\n";
}

// History rows [first, last) that no longer hold what fill_history put.
int history_changed(const Console& c, SHORT cols, SHORT first, SHORT last) {
  int changed = 0;
  for (SHORT row = first; row < last; ++row) {
    const std::vector<CHAR_INFO> cells = read_rect(c, 0, row, cols, 1);
    for (SHORT col = 0; col < cols; ++col) {
      const CHAR_INFO& cell = cells[static_cast<std::size_t>(col)];
      if (cell.Char.UnicodeChar != history_char(row, col) || cell.Attributes != kHistoryAttribute) {
        ++changed;
        break;
      }
    }
  }
  return changed;
}

void save(const Console& c, const char* name, const std::string& text) {
  support::write_bytes(c.folder + "\\" + name, text);
}

HANDLE inheritable_file(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE inheritable_console() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, OPEN_EXISTING, 0, nullptr);
}

enum class Start { in_console, error_to_file, no_window };

// PROGRAM started in the folder: in this console; in it with standard
// error to FOLDER/stderr; or in a console of its own that has no window,
// standard output and error to FOLDER/stdout and FOLDER/stderr.
PROCESS_INFORMATION start(const Console& c, const char* program, Start how) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  DWORD flags = 0;
  const bool to_files = how != Start::in_console;
  const bool no_window = how == Start::no_window;
  if (no_window) flags = CREATE_NO_WINDOW;
  if (to_files) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput =
        no_window ? inheritable_file(c.folder + "\\stdout") : inheritable_console();
    startup.hStdError = inheritable_file(c.folder + "\\stderr");
  }
  std::string command = std::string("\"") + program + "\"";
  PROCESS_INFORMATION process{};
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, to_files ? TRUE : FALSE, flags,
                     nullptr, c.folder.c_str(), &startup, &process) == 0) {
    process.hProcess = nullptr;
  }
  if (to_files) {
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
  }
  return process;
}

// Whether the cursor is in the window on view, and not where
// fill_history left it: a frame puts it last, so the frame is whole.
bool cursor_put(const Console& c) {
  const CONSOLE_SCREEN_BUFFER_INFO now = info(c);
  const COORD at = now.dwCursorPosition;
  const SMALL_RECT& w = now.srWindow;
  const bool inside = at.X >= w.Left && at.X <= w.Right && at.Y >= w.Top && at.Y <= w.Bottom;
  return inside && !(at.X == w.Right && at.Y == w.Bottom);
}

bool row_holds(const Console& c, SHORT left, SHORT row, const std::wstring& words) {
  const std::vector<CHAR_INFO> cells = read_rect(c, left, row, console::kColumns, 1);
  std::wstring text;
  for (const CHAR_INFO& cell : cells) text += cell.Char.UnicodeChar;
  return text.find(words) != std::wstring::npos;
}

// Waits up to `patience` milliseconds for a whole frame with the card at
// (left, top): its first and last lines there, and the cursor put in the
// window, or, where the window does not show the card (`unseen`), not
// asked for; false when none shows by then.
bool card_shows(const Console& c, SHORT left, SHORT top, DWORD patience = kCardPatience,
                bool unseen = false) {
  static const std::wstring kFirstLine = L"Vyq's Privacy Servers";
  static const std::wstring kLastLine = L"Представляют...";
  constexpr SHORT kFirstLineRow = 4;
  constexpr SHORT kLastLineRow = 19;
  for (DWORD waited = 0;; waited += kLook) {
    if (row_holds(c, left, static_cast<SHORT>(top + kFirstLineRow), kFirstLine) &&
        row_holds(c, left, static_cast<SHORT>(top + kLastLineRow), kLastLine) &&
        (unseen || cursor_put(c))) {
      return true;
    }
    if (waited >= patience) return false;
    Sleep(kLook);
  }
}

// Until the process ends: the lowest and highest tops the window showed
// for kHeld or more, and where it was left.
std::string watch_window(const Console& c, const PROCESS_INFORMATION& process) {
  SHORT candidate = info(c).srWindow.Top;
  DWORD since = GetTickCount();
  SHORT lowest = candidate;
  SHORT highest = candidate;
  const auto held = [&](SHORT top) {
    lowest = std::min(lowest, top);
    highest = std::max(highest, top);
  };
  while (WaitForSingleObject(process.hProcess, kLook) == WAIT_TIMEOUT) {
    const SHORT top = info(c).srWindow.Top;
    if (top != candidate) {
      candidate = top;
      since = GetTickCount();
    } else if (GetTickCount() - since >= kHeld) {
      held(top);
    }
  }
  held(info(c).srWindow.Top);
  return "top " + std::to_string(lowest) + " to " + std::to_string(highest) + "\n";
}

DWORD finish(const Console& c, const PROCESS_INFORMATION& process) {
  DWORD status = STILL_ACTIVE;
  if (WaitForSingleObject(process.hProcess, kEndPatience) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &status);
  }
  save(c, "status", std::to_string(status) + "\n");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

// PROGRAM started in a buffer of cols × rows, its window at `window`,
// filled with earlier output; no process when either fails.
PROCESS_INFORMATION start_over_history(const Console& c, const char* program, SHORT cols,
                                       SHORT rows, SMALL_RECT window) {
  if (!set_buffer(c, cols, rows, window)) return {};
  fill_history(c, cols, rows);
  return start(c, program, Start::in_console);
}

int wide(const Console& c, const char* program) {
  const PROCESS_INFORMATION process = start_over_history(
      c, program, kWideColumns, kWideRows, SMALL_RECT{0, 0, kWideColumns - 1, kWideRows - 1});
  if (process.hProcess == nullptr) return 1;
  if (card_shows(c, 0, 0)) {
    save(c, "mid.txt", picture_at(c, 0, 0, kWideRows));
    save(c, "mid.outside", outside_card(c, 0, 0, kWideColumns, kWideRows));
  }
  finish(c, process);
  save(c, "end.txt", picture_at(c, 0, 0, kWideRows));
  save(c, "end.outside", outside_card(c, 0, 0, kWideColumns, kWideRows));
  return 0;
}

int tall(const Console& c, const char* program) {
  const PROCESS_INFORMATION process =
      start_over_history(c, program, console::kColumns, kTallBuffer,
                         SMALL_RECT{0, 0, console::kColumns - 1, kTallWindow - 1});
  if (process.hProcess == nullptr) return 1;
  SHORT lowest = 0;
  SHORT highest = 0;
  bool mid_saved = false;
  while (WaitForSingleObject(process.hProcess, kLook) == WAIT_TIMEOUT) {
    const SHORT top = info(c).srWindow.Top;
    lowest = std::min(lowest, top);
    highest = std::max(highest, top);
    if (!mid_saved && card_shows(c, 0, 0, 0)) {
      save(c, "mid.txt", picture_at(c, 0, 0, kTallWindow));
      mid_saved = true;
    }
  }
  finish(c, process);
  save(c, "window.txt", "top " + std::to_string(lowest) + " to " + std::to_string(highest) + "\n");
  save(c, "history.txt",
       "changed " +
           std::to_string(history_changed(c, console::kColumns, kTallWindow, kTallBuffer)) + "\n");
  return 0;
}

int scrolled(const Console& c, const char* program) {
  const PROCESS_INFORMATION process =
      start_over_history(c, program, kWideColumns, kTallBuffer,
                         SMALL_RECT{0, kFoot, kWideColumns - 1, kTallBuffer - 1});
  if (process.hProcess == nullptr) return 1;
  std::string window = "the card never showed\n";
  if (card_shows(c, 0, kFoot)) {
    save(c, "mid.txt", picture_at(c, 0, kFoot, kWideRows));
    // The user scrolls back to read earlier output while the card shows.
    SMALL_RECT back{0, kScrolledTo, kWideColumns - 1, kScrolledTo + kWideRows - 1};
    SetConsoleWindowInfo(c.out, TRUE, &back);
    window = watch_window(c, process);
  }
  finish(c, process);
  save(c, "window.txt", window);
  save(c, "end.txt", picture_at(c, 0, kFoot, kWideRows));
  save(c, "history.txt",
       "changed " + std::to_string(history_changed(c, kWideColumns, 0, kFoot)) + "\n");
  return 0;
}

// Where the two lines a script writes next land, and the cursor after them.
std::string write_next_lines(const Console& c) {
  const COORD before = info(c).dwCursorPosition;
  const std::wstring lines = L"next 1\r\nnext 2\r\n";
  DWORD put = 0;
  WriteConsoleW(c.out, lines.data(), static_cast<DWORD>(lines.size()), &put, nullptr);
  const COORD after = info(c).dwCursorPosition;
  std::string rows;
  for (SHORT row = before.Y; row <= after.Y; ++row) {
    if (row_holds(c, 0, row, L"next 1") || row_holds(c, 0, row, L"next 2")) {
      rows += " " + std::to_string(row);
    }
  }
  return "rows" + rows + ", cursor " + std::to_string(after.X) + " " + std::to_string(after.Y) +
         "\n";
}

int back(const Console& c, const char* program) {
  if (!set_buffer(c, kWideColumns, kTallBuffer,
                  SMALL_RECT{0, kFoot, kWideColumns - 1, kTallBuffer - 1})) {
    return 1;
  }
  const COORD end_of_output{0, kTallBuffer - 1};
  fill_history(c, kWideColumns, kTallBuffer, &end_of_output);
  // Scrolled back after the cursor is put, which brings the window to it.
  const SMALL_RECT reading{0, kScrolledTo, kWideColumns - 1, kScrolledTo + kWideRows - 1};
  if (SetConsoleWindowInfo(c.out, TRUE, &reading) == 0) return 1;
  const PROCESS_INFORMATION process = start(c, program, Start::in_console);
  if (process.hProcess == nullptr) return 1;
  if (card_shows(c, 0, kFoot, kCardPatience, true)) {
    save(c, "mid.txt", picture_at(c, 0, kFoot, kWideRows));
  }
  const std::string window = watch_window(c, process);
  finish(c, process);
  save(c, "window.txt", window);
  save(c, "end.txt", picture_at(c, 0, kFoot, kWideRows));
  save(c, "history.txt",
       "changed " + std::to_string(history_changed(c, kWideColumns, 0, kFoot)) + "\n");
  save(c, "next.txt", write_next_lines(c));
  return 0;
}

int shrunk(const Console& c, const char* program) {
  if (!set_buffer(c, kWideColumns, kTallBuffer,
                  SMALL_RECT{0, kFoot, kWideColumns - 1, kTallBuffer - 1})) {
    return 1;
  }
  fill_history(c, kWideColumns, kTallBuffer);
  const PROCESS_INFORMATION process = start(c, program, Start::error_to_file);
  if (process.hProcess == nullptr) return 1;
  if (card_shows(c, 0, kFoot)) {
    SMALL_RECT top{0, 0, kWideColumns - 1, kWideRows - 1};
    if (SetConsoleWindowInfo(c.out, TRUE, &top) == 0 ||
        SetConsoleScreenBufferSize(c.out, COORD{kWideColumns, kShrunkBuffer}) == 0) {
      TerminateProcess(process.hProcess, 1);
      return 1;
    }
  }
  finish(c, process);
  return 0;
}

int resized(const Console& c, const char* program) {
  const PROCESS_INFORMATION process =
      start_over_history(c, program, kWideColumns, kTallBuffer,
                         SMALL_RECT{0, kFoot, kWideColumns - 1, kTallBuffer - 1});
  if (process.hProcess == nullptr) return 1;
  if (card_shows(c, 0, kFoot)) {
    SMALL_RECT other{0, kResizedTo, kResizedColumns - 1, kResizedTo + kResizedRows - 1};
    if (SetConsoleWindowInfo(c.out, TRUE, &other) != 0 &&
        card_shows(c, 0, kResizedTo, kRedrawPatience)) {
      save(c, "mid.txt", picture_at(c, 0, kResizedTo, kResizedRows));
      save(c, "mid.outside", outside_card(c, 0, kResizedTo, kResizedColumns, kResizedRows));
    }
  }
  finish(c, process);
  const int changed = history_changed(c, kWideColumns, 0, kResizedTo) +
                      history_changed(c, kWideColumns, kResizedTo + kResizedRows, kFoot);
  save(c, "history.txt", "changed " + std::to_string(changed) + "\n");
  return 0;
}

int hidden(const Console& c, const char* program) {
  const PROCESS_INFORMATION process = start(c, program, Start::no_window);
  if (process.hProcess == nullptr) return 1;
  finish(c, process);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string what = argv[1];
  const Console c{
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr),
      argv[2]};
  if (c.out == INVALID_HANDLE_VALUE) return 1;
  if (what == "wide") return wide(c, argv[3]);
  if (what == "tall") return tall(c, argv[3]);
  if (what == "scrolled") return scrolled(c, argv[3]);
  if (what == "resized") return resized(c, argv[3]);
  if (what == "back") return back(c, argv[3]);
  if (what == "shrunk") return shrunk(c, argv[3]);
  if (what == "hidden") return hidden(c, argv[3]);
  return 2;
}
