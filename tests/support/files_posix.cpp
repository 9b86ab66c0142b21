// SPDX-License-Identifier: MIT
// The scratch folders and the code page 866 converter on POSIX systems.
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <system_error>

#include "tests/support/files.h"

namespace support {

namespace {

constexpr mode_t kEnterableByAll = 0755;

}  // namespace

TempDir::TempDir() {
  // Named after the test program, so a folder left by a killed run says
  // whose it is.
  std::string pattern = (std::filesystem::temp_directory_path() /
                         (std::string(program_invocation_short_name) + ".XXXXXX"))
                            .string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
  ::chmod(path_.c_str(), kEnterableByAll);
}

std::optional<std::string> cp866_to_utf8(const std::string& bytes) {
  iconv_t cd = ::iconv_open("UTF-8", "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in = bytes;
  std::string out(bytes.size() * 3 + 1, '\0');
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = ::iconv(cd, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace support
