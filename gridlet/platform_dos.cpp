// SPDX-License-Identifier: MIT
// Gridlet's files and standard error on DOS, through INT 21h: a file is a
// DOS handle, a reason is a DOS error code, and the files are read and
// written in binary (the streams make their own CR LF).
#include "gridlet/platform.h"

#include <cstdint>
#include <string>

#include "dos/dos.h"
#include "system/reasons.h"
#include "system/write_dos.h"

namespace gridlet::platform {

namespace {

// DOS error codes (INT 21h, carry set; and the extended codes of AH=59h).
constexpr int kFileNotFound = 0x02;
constexpr int kPathNotFound = 0x03;
constexpr int kTooManyOpenFiles = 0x04;
constexpr int kAccessDenied = 0x05;
constexpr int kInvalidHandle = 0x06;
constexpr int kWriteProtected = 0x13;
constexpr int kNotReady = 0x15;
constexpr int kWriteFault = 0x1D;
constexpr int kReadFault = 0x1E;
constexpr int kSharingViolation = 0x20;

constexpr std::uint8_t kReadOnlyAccess = 0x00;

std::uint16_t handle_of(int file) { return static_cast<std::uint16_t>(file); }

bool is_device(int file) {
  return (dos::device_information(handle_of(file)) & dos::kIsDevice) != 0;
}

void close_quietly(int file) {
  std::uint16_t ignored = 0;
  dos::close(handle_of(file), ignored);
}

constexpr std::uint8_t kCriticalErrorVector = 0x24;

}  // namespace

extern "C" void dos_critical_error();

// DOS asks INT 24h what to do about a disk that is not ready or
// write-protected, and by default asks the user at the keyboard: this one
// answers "fail" (AL=3), so the call fails with its error code and the
// program reports it as any other. Ending the program restores the vector
// from the program's prefix.
asm(R"(
        .section .text.dos_critical_error, "ax"
        .globl dos_critical_error
dos_critical_error:
        movb    $3, %al
        iretw
        .text
)");

namespace {

void fail_critical_errors() {
  dos::set_vector(kCriticalErrorVector, dos::entry_vector(&dos_critical_error));
}

}  // namespace

// A device (CON, NUL, a printer) opens like a file on DOS: it is turned
// away as the other systems turn away what is not a regular file.
int open_for_reading(const char* path, int& reason) {
  fail_critical_errors();
  dos::Registers r;
  r.ax = dos::function(0x3D, kReadOnlyAccess);
  r.dx = dos::offset(path);
  if (dos::call<dos::kDos>(r)) {
    reason = static_cast<int>(r.ax & 0xFFFFu);
    return kNoFile;
  }
  const int file = static_cast<int>(r.ax & 0xFFFFu);
  if (is_device(file)) {
    close_quietly(file);
    reason = sys::kNotRegularFile;
    return kNoFile;
  }
  return file;
}

// Created, or cut to length 0, by one call; a read-only file is refused
// (access denied) and left as it was. DOS has no links, so the data file
// can be reached by no other name, and no file identity to tell standard
// output's file by: there is nothing to refuse before the cut.
int open_for_writing(const char* path, int& reason) {
  fail_critical_errors();
  std::uint16_t error = 0;
  const long file = dos::create(path, error);
  if (file < 0) {
    reason = error;
    return kNoFile;
  }
  return static_cast<int>(file);
}

bool start_writing(int /*file*/, int& /*reason*/) { return true; }

// DOS has no number of a file to tell two names of it apart.
std::optional<FileId> identify(int /*file*/) { return std::nullopt; }

// Nor one to tell which file a redirected standard output writes to.
std::optional<FileId> identify_path(const char* /*path*/) { return std::nullopt; }
std::optional<FileId> standard_output() { return std::nullopt; }

std::ptrdiff_t read(int file, char* into, std::size_t count, int& reason) {
  dos::Registers r;
  r.ax = dos::function(0x3F);
  r.bx = handle_of(file);
  r.cx = static_cast<std::uint32_t>(count < dos::kMostAtOnce ? count : dos::kMostAtOnce);
  r.dx = dos::offset(into);
  if (dos::call<dos::kDos>(r)) {
    reason = static_cast<int>(r.ax & 0xFFFFu);
    return -1;
  }
  return static_cast<std::ptrdiff_t>(r.ax & 0xFFFFu);
}

namespace {

constexpr std::uint8_t kFromStart = 0x00;
constexpr std::uint8_t kFromHere = 0x01;

// Moves the file's position (INT 21h AH=42h) by `offset` from the start or
// from where it is; the new position, or -1 when DOS refuses.
long move_position(int file, std::uint8_t from, std::size_t offset) {
  dos::Registers r;
  r.ax = dos::function(0x42, from);
  r.bx = handle_of(file);
  r.cx = static_cast<std::uint32_t>(offset >> 16) & 0xFFFFu;
  r.dx = static_cast<std::uint32_t>(offset) & 0xFFFFu;
  if (dos::call<dos::kDos>(r)) return -1;
  return static_cast<long>(((r.dx & 0xFFFFu) << 16) | (r.ax & 0xFFFFu));
}

}  // namespace

// DOS reads only at the file's position: it is moved there and back.
std::ptrdiff_t read_at(int file, std::size_t offset, char* into, std::size_t count) {
  const long was = move_position(file, kFromHere, 0);
  if (was < 0 || move_position(file, kFromStart, offset) < 0) return -1;
  int reason = 0;
  const std::ptrdiff_t got = read(file, into, count, reason);
  if (move_position(file, kFromStart, static_cast<std::size_t>(was)) < 0) return -1;
  return got;
}

bool write(int file, std::string_view bytes, int& reason) {
  return sys::write_all(handle_of(file), bytes, reason);
}

bool close(int file, int& reason) {
  std::uint16_t error = 0;
  if (dos::close(handle_of(file), error)) return true;
  reason = error;
  return false;
}

// In English: DOS has its messages in the shell, not for programs.
std::string reason_text(int reason) {
  switch (reason) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kInvalidHandle: return "invalid handle";
    case kWriteProtected: return "disk write-protected";
    case kNotReady: return "drive not ready";
    case kWriteFault: return "write fault";
    case kReadFault: return "read fault";
    case kSharingViolation: return "sharing violation";
    case sys::kDiskFull: return "disk full";
    default: return "DOS error " + std::to_string(reason);
  }
}

}  // namespace gridlet::platform
