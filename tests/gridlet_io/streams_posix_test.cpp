// SPDX-License-Identifier: MIT
// The text streams: opening rules, DOS text-mode translation, state flags
// and failures of the system's reads and writes.
#include "gridlet/streams.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <csignal>
#include <fcntl.h>
#include <utility>
#include <string>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/gridlet_io/sample_text.h"
#include "tests/support/files.h"

namespace gridlet {
namespace {

using support::read_bytes;
using support::TempDir;
using support::write_bytes;

constexpr const char* kProcessMemory = "/proc/self/mem";
constexpr const char* kFullDevice = "/dev/full";

bool exists(const char* path) { return ::access(path, F_OK) == 0; }

// Everything the stream yields until its end, taking each character.
std::string drain(InStream& in) {
  std::string got;
  for (int c = in.peek(); c >= 0; c = in.peek()) {
    got.push_back(static_cast<char>(c));
    in.take();
  }
  return got;
}

std::string read_through_instream(const std::string& bytes) {
  TempDir dir;
  write_bytes(dir.file("in"), bytes);
  InStream in;
  in.open(dir.file("in").c_str());
  EXPECT_TRUE(in.good());
  return drain(in);
}

// Runs check with an ordinary user's rights, in a child process when the
// tests run as root, who may open any file. True when check held.
template <class Check>
bool as_ordinary_user(Check check) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() != 0) return check();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const bool ok =
        ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && check();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// ---- Input: opening ---------------------------------------------------

TEST(InStreamOpen, RegularFileOpensGood) {
  TempDir dir;
  write_bytes(dir.file("data"), "x");
  InStream in;
  in.open(dir.file("data").c_str());
  EXPECT_TRUE(in.is_open());
  EXPECT_TRUE(in.good());
  EXPECT_FALSE(in.io_error());
}

TEST(InStreamOpen, RefusedFilesFailWithNoFileAttached) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  // A FIFO with no writer: a blocking open would never return.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  const std::pair<const char*, int> cases[] = {
      {"missing", ENOENT}, {"folder", EISDIR}, {"fifo", kNotRegularFile}};
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    InStream in;
    in.open(dir.file(name).c_str());
    EXPECT_FALSE(in.is_open());
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(in.rdstate(), failbit | badbit);
    EXPECT_EQ(in.error(), reason);
    EXPECT_EQ(in.peek(), -1);
  }
}

TEST(InStreamOpen, UnreadableFileFails) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.file("").c_str(), 0755), 0);
  write_bytes(dir.file("data"), "x");
  ASSERT_EQ(::chmod(dir.file("data").c_str(), 0200), 0);
  EXPECT_TRUE(as_ordinary_user([&] {
    InStream in;
    in.open(dir.file("data").c_str());
    return !in.is_open() && in.rdstate() == (failbit | badbit) && in.error() == EACCES;
  }));
}

TEST(InStreamOpen, CloseDetachesAndClearsState) {
  TempDir dir;
  write_bytes(dir.file("data"), "");
  InStream in;
  in.open(dir.file("data").c_str());
  in.setstate(eofbit | failbit);
  in.close();
  EXPECT_FALSE(in.is_open());
  EXPECT_TRUE(in.good());
  in.close();  // nothing attached: nothing happens
  EXPECT_TRUE(in.good());
}

// ---- Input: text mode -------------------------------------------------

TEST(InStreamText, CarriageReturnsDroppedAndCtrlZEndsTheFile) {
  struct Case {
    const char* name;
    std::string file;
    std::string read;
  };
  const Case cases[] = {
      {"plain", "ab\ncd", "ab\ncd"},
      {"CR LF", "ab\r\ncd\r\n", "ab\ncd\n"},
      {"CR inside a line", "a\rb\r\r\rc", "abc"},
      {"Ctrl-Z first",
       "\x1A"
       "abc",
       ""},
      {"Ctrl-Z in the middle",
       "ab\x1A"
       "cd\n",
       "ab"},
      {"CR then Ctrl-Z", "ab\r\x1A\r\n", "ab"},
      {"NUL and 0xFF are characters", std::string("a\0\xFF", 3), std::string("a\0\xFF", 3)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_through_instream(c.file), c.read);
  }
}

TEST(InStreamText, TranslationHoldsAcrossBufferRefills) {
  // CR LF pairs and a Ctrl-Z fall on every offset of the buffer.
  std::string file;
  std::string expected;
  while (file.size() < 3 * kStreamBuffer) {
    file += "xy\r\n";
    expected += "xy\n";
  }
  file +=
      "tail\x1A"
      "never";
  expected += "tail";
  EXPECT_EQ(read_through_instream(file), expected);
}

TEST(InStreamText, PeekDoesNotTakeNorSetFlags) {
  TempDir dir;
  write_bytes(dir.file("data"), "\rq");
  InStream in;
  in.open(dir.file("data").c_str());
  EXPECT_EQ(in.peek(), 'q');
  EXPECT_EQ(in.peek(), 'q');
  in.take();
  EXPECT_EQ(in.peek(), -1);
  EXPECT_EQ(in.peek(), -1);
  EXPECT_TRUE(in.good());
}

TEST(InStreamText, RefusedReadEndsTheFileAndIsRemembered) {
  // The first page of a process's own memory is never mapped: reading it
  // fails with EIO.
  if (!exists(kProcessMemory)) GTEST_SKIP() << "needs " << kProcessMemory << " (a refused read)";
  InStream in;
  in.open("/proc/self/mem");
  ASSERT_TRUE(in.is_open());
  EXPECT_EQ(in.peek(), -1);
  EXPECT_TRUE(in.io_error());
  EXPECT_TRUE(in.good());  // flags are the readers' business
  in.close();
  EXPECT_TRUE(in.io_error());
  EXPECT_EQ(in.error(), EIO);
}

// ---- Output -----------------------------------------------------------

TEST(OutStreamOpen, CreatesWithOrdinaryPermissionLessUmask) {
  TempDir dir;
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    const std::string path = dir.file("out" + std::to_string(mask));
    const mode_t old = ::umask(mask);
    OutStream out;
    out.open(path.c_str());
    ::umask(old);
    ASSERT_TRUE(out.good());
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

TEST(OutStreamOpen, CutsAnExistingLongerFile) {
  TempDir dir;
  write_bytes(dir.file("out"), std::string(1000, 'z'));
  OutStream out;
  out.open(dir.file("out").c_str());
  EXPECT_EQ(read_bytes(dir.file("out")), "");  // cut at the open itself
  out << "new";
  out.close();
  EXPECT_EQ(read_bytes(dir.file("out")), "new");
  EXPECT_FALSE(out.io_error());
}

TEST(OutStreamOpen, DirectoryRefusesIt) {
  TempDir dir;
  OutStream out;
  out.open(dir.file("").c_str());
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(out.rdstate(), failbit | badbit);
  out << "skipped" << 'x';
  out.end_line();
  out.close();
  EXPECT_FALSE(out.io_error());
}

TEST(OutStreamOpen, ReadOnlyFileRefusesItAndKeepsItsText) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.file("").c_str(), 0755), 0);
  write_bytes(dir.file("out"), "kept");
  ASSERT_EQ(::chmod(dir.file("out").c_str(), 0444), 0);
  EXPECT_TRUE(as_ordinary_user([&] {
    OutStream out;
    out.open(dir.file("out").c_str());
    return !out.is_open() && out.rdstate() == (failbit | badbit) && out.error() == EACCES;
  }));
  EXPECT_EQ(read_bytes(dir.file("out")), "kept");
}

TEST(OutStreamText, LineFeedsBecomeCrLfAndOtherBytesStand) {
  TempDir dir;
  OutStream out;
  out.open(dir.file("out").c_str());
  out << "a\nb" << '\n' << '\r' << static_cast<char>(0xBA) << "\xCD\xFF";
  out.end_line();
  out.close();
  EXPECT_EQ(read_bytes(dir.file("out")), "a\r\nb\r\n\r\xBA\xCD\xFF\r\n");
}

TEST(OutStreamText, EndLineHandsTheTextToTheFile) {
  TempDir dir;
  OutStream out;
  out.open(dir.file("out").c_str());
  out << "held";
  EXPECT_EQ(read_bytes(dir.file("out")), "");
  out.end_line();
  EXPECT_EQ(read_bytes(dir.file("out")), "held\r\n");
}

TEST(OutStreamText, LongTextPassesThroughTheBuffer) {
  TempDir dir;
  std::string text;
  std::string expected;
  for (int i = 0; text.size() < 3 * kStreamBuffer; ++i) {
    text += std::to_string(i) + "\n";
    expected += std::to_string(i) + "\r\n";
  }
  OutStream out;
  out.open(dir.file("out").c_str());
  out << text.c_str();
  out.close();
  EXPECT_EQ(read_bytes(dir.file("out")), expected);
}

TEST(OutStreamText, DestructionWritesOutAndCloses) {
  TempDir dir;
  {
    OutStream out;
    out.open(dir.file("out").c_str());
    out << "unflushed\n";
  }
  EXPECT_EQ(read_bytes(dir.file("out")), "unflushed\r\n");
}

TEST(OutStreamFailure, FullDeviceFailsTheStreamAndIsRemembered) {
  if (!exists(kFullDevice)) GTEST_SKIP() << "needs " << kFullDevice << " (a full disk)";
  OutStream out;
  out.open("/dev/full");
  ASSERT_TRUE(out.good());
  out << "abc";
  EXPECT_TRUE(out.good());  // still only buffered
  out.end_line();
  EXPECT_TRUE(out.fail());
  EXPECT_EQ(out.rdstate(), failbit | badbit);
  EXPECT_TRUE(out.io_error());
  out << "more";
  out.end_line();
  out.close();
  EXPECT_FALSE(out.is_open());
  EXPECT_TRUE(out.io_error());
  EXPECT_EQ(out.error(), ENOSPC);
}

// Lowers the file size limit for one test; a write past it fails with
// EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() { lift(); }
  void lift() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit old_;
  void (*old_handler_)(int);
};

TEST(OutStreamFailure, FileKeepsWhatReachedItAndLaterWritesAreSkipped) {
  TempDir dir;
  OutStream out;
  out.open(dir.file("out").c_str());
  FileSizeLimit limit(10);
  out << "12345678";
  out.end_line();  // 10 bytes: fits exactly
  EXPECT_TRUE(out.good());
  out << "abcdef";
  out.end_line();  // nothing more fits
  EXPECT_TRUE(out.fail());
  limit.lift();
  out << "after";
  out.end_line();
  out.close();
  EXPECT_TRUE(out.io_error());
  EXPECT_EQ(out.error(), EFBIG);
  EXPECT_EQ(read_bytes(dir.file("out")), "12345678\r\n");
}

TEST(OutStreamFailure, PartialWriteKeepsItsPart) {
  TempDir dir;
  OutStream out;
  out.open(dir.file("out").c_str());
  FileSizeLimit limit(4);
  out << "abcdefgh";
  out.end_line();
  limit.lift();
  out << "ij";
  out.close();
  EXPECT_TRUE(out.io_error());
  EXPECT_EQ(read_bytes(dir.file("out")), "abcd");
}

TEST(OutStreamFailure, ReopenStartsAFreshRecord) {
  if (!exists(kFullDevice)) GTEST_SKIP() << "needs " << kFullDevice << " (a full disk)";
  TempDir dir;
  OutStream out;
  out.open("/dev/full");
  out.end_line();
  out.close();
  ASSERT_TRUE(out.io_error());
  out.open(dir.file("out").c_str());
  EXPECT_TRUE(out.good());
  EXPECT_FALSE(out.io_error());
  EXPECT_EQ(out.error(), 0);
}

// ---- Output: the result file is not the data file ----------------------

TEST(OutStreamOpen, TheDataFileThroughALinkIsRefusedAndKeptWhole) {
  const std::string data = "h1\nh2\n1 2 3\n";
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    TempDir dir;
    write_bytes(dir.file("data"), data);
    const int made = symbolic ? ::symlink("data", dir.file("out").c_str())
                              : ::link(dir.file("data").c_str(), dir.file("out").c_str());
    ASSERT_EQ(made, 0);
    InStream in;
    in.open(dir.file("data").c_str());
    OutStream out;
    out.open(dir.file("out").c_str(), in.file_id());
    EXPECT_FALSE(out.is_open());
    EXPECT_EQ(out.rdstate(), failbit | badbit);
    EXPECT_EQ(out.error(), kSameFile);
    EXPECT_EQ(read_bytes(dir.file("data")), data);
  }
}

TEST(OutStreamOpen, AnotherFileIsCutAsEver) {
  TempDir dir;
  write_bytes(dir.file("data"), "data");
  write_bytes(dir.file("out"), "old result");
  InStream in;
  in.open(dir.file("data").c_str());
  OutStream out;
  out.open(dir.file("out").c_str(), in.file_id());
  EXPECT_TRUE(out.good());
  EXPECT_EQ(read_bytes(dir.file("out")), "");
  EXPECT_EQ(read_bytes(dir.file("data")), "data");
}

// ---- Neither file is where standard output writes -----------------------

TEST(StreamsOpen, TheFileStandardOutputWritesToIsRefusedAndKeptWhole) {
  TempDir dir;
  write_bytes(dir.file("data"), "data");
  write_bytes(dir.file("out"), "old result");
  InStream probe;
  probe.open(dir.file("out").c_str());
  const std::optional<FileId> output = probe.file_id();
  probe.close();
  ASSERT_TRUE(output);

  InStream in;
  in.open(dir.file("out").c_str(), output);
  EXPECT_FALSE(in.is_open());
  EXPECT_EQ(in.rdstate(), failbit | badbit);
  EXPECT_EQ(in.error(), kSameAsStandardOutput);
  in.open(dir.file("data").c_str(), output);
  EXPECT_TRUE(in.good());

  OutStream out;
  out.open(dir.file("out").c_str(), in.file_id(), output);
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(out.rdstate(), failbit | badbit);
  EXPECT_EQ(out.error(), kSameAsStandardOutput);
  EXPECT_EQ(read_bytes(dir.file("out")), "old result");
  out.open(dir.file("other").c_str(), in.file_id(), output);
  EXPECT_TRUE(out.good());
}

// ---- Output: FIFOs ---------------------------------------------------

TEST(OutStreamFifo, NoReaderFailsAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  OutStream out;
  out.open(dir.file("fifo").c_str());  // a blocking open would wait for ever
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(out.rdstate(), failbit | badbit);
  EXPECT_EQ(out.error(), ENXIO);
}

TEST(OutStreamFifo, AReaderGetsTheTextAndLeavingFailsTheStream) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  const int reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  OutStream out;
  out.open(dir.file("fifo").c_str());
  ASSERT_TRUE(out.good());
  out << "row";
  out.end_line();
  EXPECT_TRUE(out.good());
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 5);
  EXPECT_EQ(std::string(got, 5), "row\r\n");

  // Without its reader the write fails: EPIPE, and SIGPIPE spent, not a kill.
  ::close(reader);
  out << "lost";
  out.end_line();
  EXPECT_TRUE(out.fail());
  EXPECT_EQ(out.error(), EPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// ---- Input: the encoding of the data file ---------------------------------

// The decision sees the file's own bytes, CR bytes included, up to a
// Ctrl-Z or the window's end, wherever the stream's buffers end.
TEST(Encoding, DecidedFromTheFirst64KiBOnOpening) {
  const std::string cyrillic = "\xd0\xa2";
  const std::string frame = "\xe2\x95\x91";
  const std::string crs(5000, '\r');
  struct Case {
    const char* name;
    std::string file;
    const Encoding* expected;
  };
  const Case cases[] = {
      {"code page 866", kCp866Text, &kCp866},
      {"UTF-8, a broken byte past the window",
       cyrillic + std::string(kEncodingWindow, 'a') + "\xff", &kUtf8},
      {"UTF-8, a sequence across the window's end",
       cyrillic + std::string(kEncodingWindow - 3, 'a') + cyrillic, &kUtf8},
      {"a sequence cut by the window's end, nothing multi-byte before",
       std::string(kEncodingWindow - 1, 'a') + cyrillic, &kCp866},
      {"a sequence cut at the end of a file as long as the window",
       cyrillic + std::string(kEncodingWindow - 3, 'a') + "\xd0", &kCp866},
      {"ASCII window, Cyrillic after it", std::string(kEncodingWindow, 'a') + cyrillic, &kCp866},
      {"a sequence across the first buffer's end, a frame before",
       frame + std::string(kStreamBuffer - 4, 'a') + frame, &kUtf8},
      {"CR bytes count in the window",
       cyrillic + crs + std::string(kEncodingWindow - crs.size() - 3, 'a') + cyrillic, &kUtf8},
      {"a broken byte at the window's end",
       cyrillic + std::string(kEncodingWindow - 3, 'a') + "\xff", &kCp866},
      {"only bytes before a Ctrl-Z count", cyrillic + "\x1a\xff", &kUtf8},
      {"nothing multi-byte before a Ctrl-Z", "ab\x1a" + cyrillic, &kCp866},
      {"a Ctrl-Z past the window", cyrillic + std::string(kEncodingWindow, 'a') + "\x1a\xff",
       &kUtf8},
      {"a Ctrl-Z deep in the window", cyrillic + std::string(kEncodingWindow / 2, 'a') + "\x1a\xff",
       &kUtf8},
      {"a sequence cut by a Ctrl-Z", "a" + cyrillic + "\xd0\x1a\xa2", &kCp866},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir.file("data"), c.file);
    InStream in;
    in.open(dir.file("data").c_str());
    EXPECT_EQ(&in.encoding(), c.expected);
    EXPECT_FALSE(in.had_byte_order_mark());
    // Read as it stands, but for the CR bytes and what follows a Ctrl-Z.
    std::string text = c.file.substr(0, c.file.find('\x1a'));
    std::erase(text, '\r');
    EXPECT_EQ(drain(in), text);
  }
}

// The bytes this process has read so far, by the system's count, and the
// bytes of this look itself, which the count takes in after it; nothing
// when the system keeps no count.
struct ReadCount {
  long long before_this_look;
  long long this_look;
};

std::optional<ReadCount> bytes_read_so_far() {
  const int io = ::open("/proc/self/io", O_RDONLY);
  if (io < 0) return std::nullopt;
  char text[4096] = {};
  const ssize_t got = ::read(io, text, sizeof text - 1);
  ::close(io);
  const char* const field = got > 0 ? std::strstr(text, "rchar: ") : nullptr;
  if (field == nullptr) return std::nullopt;
  return ReadCount{std::atoll(field + 7), got};
}

// The decision reads the stream's own first buffer: a file that fits it
// is read once, whatever its encoding.
TEST(Encoding, ASmallFileIsReadOnce) {
  const std::string small_files[] = {kCp866Text, "h\r\n\xd0\xa2\xd0\xb0\xd0\xb1\r\n1 2 3\r\n",
                                     "\xef\xbb\xbfh\xd0\xa2\r\n", "1 2 3\r\n\x1a\xff",
                                     std::string(kStreamBuffer, 'a')};
  TempDir dir;
  for (const std::string& file : small_files) {
    write_bytes(dir.file("data"), file);
    const std::optional<ReadCount> before = bytes_read_so_far();
    if (!before) GTEST_SKIP() << "needs /proc/self/io (the bytes a process read)";
    InStream in;
    in.open(dir.file("data").c_str());
    drain(in);
    in.close();
    const std::optional<ReadCount> after = bytes_read_so_far();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->before_this_look - before->before_this_look - before->this_look,
              static_cast<long long>(file.size()))
        << file.substr(0, 16);
  }
}

TEST(Encoding, AByteOrderMarkIsTakenOffTheText) {
  TempDir dir;
  write_bytes(dir.file("data"), "\xef\xbb\xbfh\xd0\xa2\r\n");
  InStream in;
  in.open(dir.file("data").c_str());
  EXPECT_EQ(&in.encoding(), &kUtf8);
  EXPECT_TRUE(in.had_byte_order_mark());
  EXPECT_EQ(drain(in), "h\xd0\xa2\n");
  in.close();
  in.open(dir.file("data").c_str());  // and again on the next open
  EXPECT_EQ(in.peek(), 'h');
}

// The decision reads the start piece by piece: a file whose first buffer
// leaves it open is read again from just past the mark.
TEST(Encoding, AByteOrderMarkIsTakenOffALongText) {
  TempDir dir;
  const std::string text = "h\xd0\xa2\n" + std::string(2 * kStreamBuffer, 'a') + "\xd0\xa2";
  write_bytes(dir.file("data"), "\xef\xbb\xbf" + text);
  InStream in;
  in.open(dir.file("data").c_str());
  EXPECT_EQ(&in.encoding(), &kUtf8);
  EXPECT_TRUE(in.had_byte_order_mark());
  EXPECT_EQ(drain(in), text);
}

}  // namespace
}  // namespace gridlet
