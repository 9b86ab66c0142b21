// SPDX-License-Identifier: MIT
// What Gridlet asks of the system it runs on: the files the streams read
// and write, and the system's words for a failure. One
// implementation per platform is built.
//
// A file is a descriptor: the system's own on POSIX, the C runtime's over
// the file's handle on Windows. A reason is what the system calls a
// failure (an errno value on POSIX, a system error code on Windows), or
// one of the streams' own reasons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gridlet {

// Which file a descriptor has open, as the system names it: the device or
// volume, and the file's number on it. Links to one file share both.
struct FileId {
  std::uint64_t device;
  std::uint64_t index;
  // The upper half of a file number of 128 bits (Windows' own, which ReFS
  // needs); 0 where the system's numbers are 64 bits.
  std::uint64_t index_high = 0;
  bool operator==(const FileId&) const = default;
};

namespace platform {

constexpr int kNoFile = -1;

// A regular file opened for reading, in binary; kNoFile and `reason` when
// it cannot be (reasons.h's kNotRegularFile for a FIFO, a device, ...).
int open_for_reading(const char* path, int& reason);
// A file opened for writing, in binary, created when missing, its bytes
// as they stand (on DOS, where no other name reaches a file, it is cut at
// once); kNoFile and `reason` when it cannot be.
int open_for_writing(const char* path, int& reason);
// Readies a file from open_for_writing for the writes, once the streams
// know it is not a file they must keep: a regular file is cut to length
// 0, others are written as they stand. False (and `reason`) when the
// system refuses; the file is to be closed then.
bool start_writing(int file, int& reason);
// Which file `file` is, for a file another name or standard output can
// reach; nothing for the others, or where the system cannot tell.
std::optional<FileId> identify(int file);
// Which file `path` names, asked without reading or writing it, so that a
// file another program holds open answers too; nothing where no file is
// there or the system cannot tell.
std::optional<FileId> identify_path(const char* path);
// The file standard output writes to, when that is a regular file (a disk
// file on Windows); nothing for a terminal, a pipe or a device, whose
// writes cannot land on another file's bytes.
std::optional<FileId> standard_output();

// Up to `count` bytes: how many came, 0 at the end of the file, -1 (and
// `reason`) when the system refused.
std::ptrdiff_t read(int file, char* into, std::size_t count, int& reason);
// Up to `count` bytes from `offset` bytes into the file, the reading
// position left where it was: 0 at the end of the file, -1 when they
// cannot be read so.
std::ptrdiff_t read_at(int file, std::size_t offset, char* into, std::size_t count);
// All of `bytes`, or false (and `reason`): the file keeps what reached it.
// A reader that went away or a size limit count like a full disk.
bool write(int file, std::string_view bytes, int& reason);
// False (and `reason`) when the system reports a failure on closing.
bool close(int file, int& reason);

// The system's words for `reason`, in the user's language where the
// system has it, in the character set sys::tell_standard_error takes
// (system/standard_error.h).
std::string reason_text(int reason);

}  // namespace platform

}  // namespace gridlet
