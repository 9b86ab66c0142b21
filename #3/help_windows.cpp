// SPDX-License-Identifier: MIT
// Windows has no manual pages: the zip's README.txt, beside the programs,
// is where the rest is. Its commands take /? for their usage. The command
// line is UTF-16, of which the C runtime's arguments keep only what the
// ANSI code page has.
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "#3/help_platform.h"
#include "system/unicode_windows.h"

namespace {

constexpr const char* kSystemHelp = "/?";

using SplitCommandLine = LPWSTR*(WINAPI*)(LPCWSTR, int*);

// The system's own split of the wide command line, from shell32, loaded
// from the system's folder alone and only on the way to a refusal: the
// programs never need it otherwise. Null where it cannot be had.
SplitCommandLine command_line_splitter() {
  const HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (shell == nullptr) return nullptr;
  return reinterpret_cast<SplitCommandLine>(
      reinterpret_cast<void (*)()>(GetProcAddress(shell, "CommandLineToArgvW")));
}

}  // namespace

const char* further_reading(Program program) {
  return program == Program::gridlet ? "More in README.txt, beside gridlet.exe.\n"
                                     : "More in README.txt, beside cardlet.exe.\n";
}

// "/?", as the system's own commands take it.
bool is_help_option(const char* argument) { return std::strcmp(argument, kSystemHelp) == 0; }

const char* help_option_line() { return "  /?             the same as --help\n"; }

// Where the wide command line cannot be split, the runtime's argument,
// read in the ANSI code page it was made in.
std::string typed_argument(int index, const char* argument) {
  if (const SplitCommandLine split = command_line_splitter()) {
    int count = 0;
    if (LPWSTR* arguments = split(GetCommandLineW(), &count)) {
      std::string typed;
      if (index >= 0 && index < count) typed = sys::narrowed(arguments[index], CP_UTF8);
      LocalFree(arguments);
      if (!typed.empty()) return typed;
    }
  }
  return sys::narrowed(sys::widened(argument, CP_ACP), CP_UTF8);
}

// The runtime calls a reader gone away an invalid argument; the system's
// own code for the failure, which the runtime keeps beside errno, says
// what it was: the pipe being closed (ERROR_NO_DATA), ended
// (ERROR_BROKEN_PIPE), or with no one at the other end
// (ERROR_PIPE_NOT_CONNECTED, as wine has a pipe whose reader is gone).
int write_error(int error_number) {
  const unsigned long system_error = _doserrno;
  const bool reader_gone = system_error == static_cast<unsigned long>(ERROR_NO_DATA) ||
                           system_error == static_cast<unsigned long>(ERROR_BROKEN_PIPE) ||
                           system_error == static_cast<unsigned long>(ERROR_PIPE_NOT_CONNECTED);
  if (reader_gone && (error_number == EINVAL || error_number == EPIPE)) return EPIPE;
  return error_number;
}
