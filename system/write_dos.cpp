// SPDX-License-Identifier: MIT
#include "system/write_dos.h"

#include "dos/dos.h"

namespace sys {

namespace {

// The most one call moves: CX is 16 bits.
constexpr std::size_t kMostAtOnce = 0xFE00;

}  // namespace

bool write_all(std::uint16_t handle, std::string_view bytes, int& reason) {
  while (!bytes.empty()) {
    std::uint16_t error = 0;
    const std::size_t count = bytes.size() < kMostAtOnce ? bytes.size() : kMostAtOnce;
    const long put = dos::write(handle, bytes.data(), count, error);
    if (put != static_cast<long>(count)) {
      reason = put < 0 ? error : kDiskFull;
      return false;
    }
    bytes.remove_prefix(count);
  }
  return true;
}

}  // namespace sys
