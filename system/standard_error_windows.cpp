// SPDX-License-Identifier: MIT
#include "system/standard_error.h"

#include <windows.h>

#include <string>

#include "system/unicode_windows.h"
#include "system/write_windows.h"

namespace sys {

// A console takes the line as UTF-16 and shows it whatever its code page;
// a file or pipe gets it in the console's code page, or the system's
// where there is no console.
void tell_standard_error(std::string_view line) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const std::wstring wide = widened(line, CP_UTF8) + L"\r\n";
  DWORD mode = 0;
  if (GetConsoleMode(error, &mode) != 0) {
    DWORD put = 0;
    WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr);
    return;
  }
  const UINT console_page = GetConsoleOutputCP();
  int ignored = 0;
  write_all(error, narrowed(wide, console_page != 0 ? console_page : GetACP()), ignored);
}

}  // namespace sys
