// SPDX-License-Identifier: MIT
#include "system/write_dos.h"

#include "dos/dos.h"

namespace sys {

bool write_all(Handle handle, std::string_view bytes, int& reason) {
  while (!bytes.empty()) {
    std::uint16_t error = 0;
    const std::size_t count = bytes.size() < dos::kMostAtOnce ? bytes.size() : dos::kMostAtOnce;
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
