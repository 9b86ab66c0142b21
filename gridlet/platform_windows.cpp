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
#include <cstring>
#include <string>

#include "system/reasons.h"
#include "system/unicode_windows.h"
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

// The volume and the 128-bit file number, the identity Windows documents
// as unique on every file system (ReFS's numbers do not fit in 64 bits);
// where the system cannot give it (before Windows 8, or a file system
// without it), the volume's 32-bit serial and the 64-bit file index.
std::optional<FileId> id_of(HANDLE handle) {
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, id.FileId.Identifier, sizeof low);
    std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
    return FileId{id.VolumeSerialNumber, low, high};
  }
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

// Opened for its attributes alone, which no program's sharing rules keep
// from anyone; a folder too.
std::optional<FileId> identify_path(const char* path) {
  const HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<FileId> id = id_of(handle);
  CloseHandle(handle);
  return id;
}

// The volume and file number, as for the files' own same-file check.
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
  return sys::narrowed(std::wstring_view(message, length), CP_UTF8);
}

}  // namespace gridlet::platform
