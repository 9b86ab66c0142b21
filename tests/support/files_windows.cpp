// SPDX-License-Identifier: MIT
// The scratch folders and the code page 866 converter on Windows.
#include <windows.h>

#include <string>
#include <system_error>

#include "tests/support/files.h"

namespace support {

namespace {

constexpr UINT kCodePage866 = 866;

}  // namespace

// Named after the process and a count, so a folder left by a killed run
// says whose it is; a name already taken is passed over.
TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  const std::string process = std::to_string(GetCurrentProcessId());
  for (unsigned count = 1;; ++count) {
    std::filesystem::path candidate = base / ("test." + process + "." + std::to_string(count));
    if (CreateDirectoryW(candidate.c_str(), nullptr) != 0) {
      path_ = std::move(candidate);
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
      throw std::system_error(static_cast<int>(error), std::system_category(), "CreateDirectory");
    }
  }
}

// Through UTF-16, with the system's own code page 866.
std::optional<std::string> cp866_to_utf8(const std::string& bytes) {
  if (bytes.empty()) return std::string();
  const int size = static_cast<int>(bytes.size());
  const int wide_length =
      MultiByteToWideChar(kCodePage866, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (wide_length == 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(kCodePage866, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(),
                      wide_length);
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, out.data(), length, nullptr, nullptr);
  return out;
}

}  // namespace support
