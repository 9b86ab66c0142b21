// SPDX-License-Identifier: MIT
// The text streams on Windows: files in binary mode, the data file known
// through a hard link, and a result file that cannot be written (held open
// by another program without write sharing, read-only, a folder) refused
// with its text intact.
#include <windows.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "gridlet/platform.h"
#include "gridlet/streams.h"
#include "tests/support/files.h"

namespace gridlet {
namespace {

using support::read_bytes;
using support::TempDir;
using support::write_bytes;

std::string drain(InStream& in) {
  std::string got;
  for (int c = in.peek(); c >= 0; c = in.peek()) {
    got.push_back(static_cast<char>(c));
    in.take();
  }
  return got;
}

// The C runtime's text mode would make "\r\n" of each "\n" again, and stop
// reading at a Ctrl-Z of its own accord.
TEST(WindowsStreams, BothFilesAreBinary) {
  TempDir dir;
  write_bytes(dir.file("in"),
              "a\r\nb\n\x1A"
              "c");
  InStream in;
  in.open(dir.file("in").c_str());
  ASSERT_TRUE(in.good());
  EXPECT_EQ(drain(in), "a\nb\n");
  OutStream out;
  out.open(dir.file("out").c_str());
  ASSERT_TRUE(out.good());
  out << "x\ny";
  out.end_line();
  out.close();
  EXPECT_FALSE(out.io_error());
  EXPECT_EQ(read_bytes(dir.file("out")), "x\r\ny\r\n");
}

TEST(WindowsStreams, MissingDataFileFailsWithTheSystemsReason) {
  TempDir dir;
  InStream in;
  in.open(dir.file("absent").c_str());
  EXPECT_FALSE(in.is_open());
  EXPECT_EQ(in.rdstate(), failbit | badbit);
  EXPECT_EQ(in.error(), static_cast<int>(ERROR_FILE_NOT_FOUND));
}

// A run with two different files is not refused, and a hard link to the
// data file is: the volume and the file index tell them apart.
TEST(WindowsStreams, SameFileGuardByVolumeAndFileIndex) {
  const std::string data = "h1\r\n1 2 3\r\n";
  TempDir dir;
  write_bytes(dir.file("data"), data);
  write_bytes(dir.file("other"), "old result");
  ASSERT_NE(CreateHardLinkA(dir.file("link").c_str(), dir.file("data").c_str(), nullptr), 0);
  InStream in;
  in.open(dir.file("data").c_str());
  ASSERT_TRUE(in.file_id());

  OutStream other;
  other.open(dir.file("other").c_str(), in.file_id());
  EXPECT_TRUE(other.good());
  other.close();
  EXPECT_EQ(read_bytes(dir.file("other")), "");

  OutStream link;
  link.open(dir.file("link").c_str(), in.file_id());
  EXPECT_FALSE(link.is_open());
  EXPECT_EQ(link.error(), kSameFile);
  EXPECT_EQ(read_bytes(dir.file("data")), data);
}

// Standard output's file identity while `file` stands in for it, as a
// redirection would have it.
std::optional<FileId> standard_output_through(HANDLE file) {
  const HANDLE was = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  const std::optional<FileId> output = platform::standard_output();
  SetStdHandle(STD_OUTPUT_HANDLE, was);
  return output;
}

// Standard output on a disk file is known by the same volume and file
// index, and that file is neither read nor cut.
TEST(WindowsStreams, TheFileStandardOutputWritesToIsRefusedAndKeptWhole) {
  TempDir dir;
  write_bytes(dir.file("out"), "old result");
  const HANDLE file = CreateFileA(dir.file("out").c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::optional<FileId> output = standard_output_through(file);
  CloseHandle(file);
  ASSERT_TRUE(output);

  InStream in;
  in.open(dir.file("out").c_str(), output);
  EXPECT_EQ(in.error(), kSameAsStandardOutput);
  OutStream out;
  out.open(dir.file("out").c_str(), std::nullopt, output);
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(out.error(), kSameAsStandardOutput);
  EXPECT_EQ(read_bytes(dir.file("out")), "old result");
}

// Standard output's redirection may hold its file without sharing writing
// (wine's cmd does): the result file is still refused as standard output's,
// not as held by someone else, and kept whole.
TEST(WindowsStreams, StandardOutputHoldingItsFileUnsharedIsKnownToo) {
  TempDir dir;
  write_bytes(dir.file("out"), "old result");
  const HANDLE file = CreateFileA(dir.file("out").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::optional<FileId> output = standard_output_through(file);
  ASSERT_TRUE(output);
  EXPECT_EQ(platform::identify_path(dir.file("out").c_str()), output);

  OutStream out;
  out.open(dir.file("out").c_str(), std::nullopt, output);
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(out.error(), kSameAsStandardOutput);
  CloseHandle(file);
  EXPECT_EQ(read_bytes(dir.file("out")), "old result");
  EXPECT_EQ(platform::identify_path(dir.file("missing").c_str()), std::nullopt);
}

// A result file held open by another program that does not share writing,
// or a folder, fails to open; the held file keeps its text.
TEST(WindowsStreams, UnwritableResultFileFailsToOpenAndKeepsItsText) {
  const std::string old = "old result\r\n";
  TempDir dir;

  write_bytes(dir.file("held"), old);
  const HANDLE held = CreateFileA(dir.file("held").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  OutStream out;
  out.open(dir.file("held").c_str());
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(out.error(), static_cast<int>(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
  EXPECT_EQ(read_bytes(dir.file("held")), old);

  ASSERT_NE(CreateDirectoryA(dir.file("folder").c_str(), nullptr), 0);
  OutStream folder;
  folder.open(dir.file("folder").c_str());
  EXPECT_FALSE(folder.is_open());
  EXPECT_EQ(folder.rdstate(), failbit | badbit);
}

// A read-only result file fails to open and keeps its text: where the
// system enforces the attribute for this user (wine run by root does not).
TEST(WindowsStreams, ReadOnlyResultFileFailsToOpenAndKeepsItsText) {
  const std::string old = "old result\r\n";
  TempDir dir;
  const std::string path = dir.file("read-only");
  write_bytes(path, old);
  ASSERT_NE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  const HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this user may write a read-only file here";
  }
  OutStream out;
  out.open(path.c_str());
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(out.error(), static_cast<int>(ERROR_ACCESS_DENIED));
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(read_bytes(path), old);
}

// The byte-order mark is taken off by moving the file's position; the
// encoding is decided from a look at the start that does not move it.
TEST(WindowsStreams, Utf8StartIsLookedAtInPlace) {
  TempDir dir;
  write_bytes(dir.file("marked"), "\xEF\xBB\xBF\xD0\xA2x\r\n");
  InStream marked;
  marked.open(dir.file("marked").c_str());
  EXPECT_TRUE(marked.had_byte_order_mark());
  EXPECT_EQ(drain(marked), "\xD0\xA2x\n");
  write_bytes(dir.file("plain"), "\xD0\xA2y");
  InStream plain;
  plain.open(dir.file("plain").c_str());
  EXPECT_FALSE(plain.had_byte_order_mark());
  EXPECT_EQ(drain(plain), "\xD0\xA2y");
}

}  // namespace
}  // namespace gridlet
