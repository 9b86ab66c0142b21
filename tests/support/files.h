// SPDX-License-Identifier: MIT
// Scratch folders and whole-file reads and writes, for every suite that
// leaves files behind or reads what a program wrote.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace support {

// A fresh folder under the system's temporary folder, removed with
// everything in it when it goes. Others may enter it (0755), so a program
// run as an unprivileged user reaches the files a test puts there.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_bytes(const std::filesystem::path& path);
// The file holds exactly `bytes` afterwards; throws when it cannot.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

// `bytes` from code page 866 to UTF-8, as `iconv -f CP866 -t UTF-8` does;
// nothing where the system has no such converter.
std::optional<std::string> cp866_to_utf8(const std::string& bytes);

}  // namespace support
