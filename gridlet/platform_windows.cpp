// SPDX-License-Identifier: MIT
// Gridlet's files and standard error on Windows. Files are opened with the
// system's own call, so that the sharing rules and the reasons are the
// system's; the C runtime only lends a descriptor number for the handle,
// in binary mode (the streams make their own CR LF).
#include "gridlet/platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "system/reasons.h"
#include "system/write_windows.h"

namespace gridlet::platform {

namespace {

// Others may read, write and rename the files meanwhile, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kMaxMessage = 512;
constexpr DWORD kMostAtOnce = MAXDWORD;

HANDLE handle_of(int file) { return reinterpret_cast<HANDLE>(_get_osfhandle(file)); }

DWORD chunk(std::size_t count) {
  return count > kMostAtOnce ? kMostAtOnce : static_cast<DWORD>(count);
}

int reason_now() { return static_cast<int>(GetLastError()); }

std::optional<FileId> id_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The handle under a descriptor of the C runtime's; the handle is closed
// when it cannot have one.
int descriptor_for(HANDLE handle, int mode, int& reason) {
  const int file = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), mode | _O_BINARY);
  if (file < 0) {
    reason = ERROR_TOO_MANY_OPEN_FILES;
    CloseHandle(handle);
    return kNoFile;
  }
  return file;
}

std::wstring widened(std::string_view text, UINT code_page) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string narrowed(std::wstring_view text, UINT code_page) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace

int open_for_reading(const char* path, int& reason) {
  const HANDLE handle = CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = reason_now();
    return kNoFile;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    reason = sys::kNotRegularFile;
    CloseHandle(handle);
    return kNoFile;
  }
  return descriptor_for(handle, _O_RDONLY, reason);
}

// Opened without cutting: a file held open by another program that does
// not share writing, read-only, or a folder fails here, its text intact.
int open_for_writing(const char* path, int& reason) {
  const HANDLE handle = CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = reason_now();
    return kNoFile;
  }
  return descriptor_for(handle, _O_WRONLY, reason);
}

// A disk file the system cannot identify is left uncut: nothing could
// tell it from the data file.
bool start_writing(int file, int& reason) {
  const HANDLE handle = handle_of(file);
  if (GetFileType(handle) != FILE_TYPE_DISK) return true;
  if (!id_of(handle) || SetEndOfFile(handle) == 0) {
    reason = reason_now();
    return false;
  }
  return true;
}

std::optional<FileId> identify(int file) {
  if (file < 0) return std::nullopt;
  return id_of(handle_of(file));
}

// The volume and file index, as for the files' own same-file check.
std::optional<FileId> standard_output() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE ||
      GetFileType(output) != FILE_TYPE_DISK) {
    return std::nullopt;
  }
  return id_of(output);
}

std::ptrdiff_t read(int file, char* into, std::size_t count, int& reason) {
  DWORD got = 0;
  if (ReadFile(handle_of(file), into, chunk(count), &got, nullptr) != 0) return got;
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  reason = static_cast<int>(error);
  return -1;
}

// A read at an offset moves a synchronous handle's position: it is put
// back afterwards.
std::ptrdiff_t read_at(int file, std::size_t offset, char* into, std::size_t count) {
  const HANDLE handle = handle_of(file);
  LARGE_INTEGER was{};
  if (SetFilePointerEx(handle, LARGE_INTEGER{}, &was, FILE_CURRENT) == 0) return -1;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(std::uint64_t{offset} & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(std::uint64_t{offset} >> 32);
  DWORD got = 0;
  const bool read_ok = ReadFile(handle, into, chunk(count), &got, &at) != 0;
  const bool at_end = !read_ok && GetLastError() == ERROR_HANDLE_EOF;
  if (SetFilePointerEx(handle, was, nullptr, FILE_BEGIN) == 0) return -1;
  if (at_end) return 0;
  return read_ok ? static_cast<std::ptrdiff_t>(got) : -1;
}

bool write(int file, std::string_view bytes, int& reason) {
  return sys::write_all(handle_of(file), bytes, reason);
}

bool close(int file, int& reason) {
  if (_close(file) == 0) return true;
  reason = reason_now();
  return false;
}

// The system's message in the user's language, without the full stop and
// line end it comes with.
std::string reason_text(int reason) {
  wchar_t message[kMaxMessage];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(reason), 0, message, kMaxMessage, nullptr);
  while (length > 0 && (message[length - 1] == L'\r' || message[length - 1] == L'\n' ||
                        message[length - 1] == L' ' || message[length - 1] == L'.')) {
    --length;
  }
  if (length == 0) return "system error " + std::to_string(reason);
  return narrowed(std::wstring_view(message, length), CP_UTF8);
}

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
  sys::write_all(error, narrowed(wide, console_page != 0 ? console_page : GetACP()), ignored);
}

}  // namespace gridlet::platform
