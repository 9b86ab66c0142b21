// SPDX-License-Identifier: MIT
// Files in memory on Windows: a temporary file, which the system keeps in
// its cache rather than on the disk while it can, deleted with its last
// handle. It shares everything, as the streams share their files.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "tests/support/memory_file.h"

namespace support {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kChunk = 4096;

[[noreturn]] void refused(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

HANDLE handle_of(int file) { return reinterpret_cast<HANDLE>(_get_osfhandle(file)); }

void rewind(HANDLE handle) {
  if (SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) == 0) {
    refused("SetFilePointerEx");
  }
}

}  // namespace

// Named after the process, a count and `name`; a name already taken is
// passed over.
MemoryFile::MemoryFile(const char* name) : fd_(-1) {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  const std::string process = std::to_string(GetCurrentProcessId());
  for (unsigned count = 1;; ++count) {
    const std::filesystem::path candidate =
        base / ("memory." + process + "." + std::to_string(count) + "." + name);
    const HANDLE handle =
        CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      refused("CreateFile");
    }
    fd_ = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd_ < 0) {
      CloseHandle(handle);
      throw std::system_error(ERROR_TOO_MANY_OPEN_FILES, std::system_category(), "_open_osfhandle");
    }
    path_ = candidate.string();
    return;
  }
}

MemoryFile::~MemoryFile() { _close(fd_); }

void MemoryFile::replace(std::string_view bytes) const {
  const HANDLE handle = handle_of(fd_);
  rewind(handle);
  if (SetEndOfFile(handle) == 0) refused("SetEndOfFile");
  while (!bytes.empty()) {
    const DWORD count = bytes.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bytes.size());
    DWORD put = 0;
    if (WriteFile(handle, bytes.data(), count, &put, nullptr) == 0 || put == 0) {
      refused("WriteFile");
    }
    bytes.remove_prefix(put);
  }
}

std::string MemoryFile::contents() const {
  const HANDLE handle = handle_of(fd_);
  rewind(handle);
  std::string text;
  char chunk[kChunk];
  for (;;) {
    DWORD got = 0;
    if (ReadFile(handle, chunk, kChunk, &got, nullptr) == 0) refused("ReadFile");
    if (got == 0) return text;
    text.append(chunk, got);
  }
}

}  // namespace support
