// SPDX-License-Identifier: MIT
#include "system/write_windows.h"

namespace sys {

namespace {

// Hands the bytes to WriteFile in pieces whose length a DWORD can hold, and advances by what each
// call took, so a partial write goes round again with the rest.
constexpr DWORD kMostAtOnce = MAXDWORD;

DWORD chunk(std::size_t count) {
  return count > kMostAtOnce ? kMostAtOnce : static_cast<DWORD>(count);
}

}  // namespace

bool write_all(Handle handle, std::string_view bytes, int& reason) {
  while (!bytes.empty()) {
    DWORD put = 0;
    if (WriteFile(handle, bytes.data(), chunk(bytes.size()), &put, nullptr) == 0) {
      reason = static_cast<int>(GetLastError());
      return false;
    }
    if (put == 0) {
      reason = ERROR_WRITE_FAULT;  // nothing taken, and no reason given
      return false;
    }
    bytes.remove_prefix(put);
  }
  return true;
}

}  // namespace sys
