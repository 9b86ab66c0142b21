// SPDX-License-Identifier: MIT
// The one write loop's rules: a descriptor that is not ready, giving up
// part-way, and the signals a failing write raises.
#include "system/write_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A pipe whose write end is non-blocking and full but for `room` bytes.
class FullPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(ends_), 0);
    ASSERT_TRUE(sys::set_blocking(ends_[1], false));
  }
  void TearDown() override {
    for (int fd : ends_) {
      if (fd >= 0) ::close(fd);
    }
  }
  void fill(std::size_t room) {
    const std::string block(4096, 'x');
    while (::write(ends_[1], block.data(), block.size()) > 0) {}
    while (::write(ends_[1], "x", 1) == 1) {}
    std::string taken(room, '\0');
    ASSERT_EQ(::read(ends_[0], taken.data(), room), static_cast<ssize_t>(room));
  }
  std::string drain() {
    sys::set_blocking(ends_[0], false);
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends_[0], buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

  bool move_beyond_select();

  int ends_[2] = {-1, -1};
};

TEST_F(FullPipe, ADescriptorNotReadyGetsThePatienceAndNoMore) {
  fill(0);
  sys::WriteRules rules;
  int reason = 0;
  rules.patience = 50ms;
  EXPECT_FALSE(sys::write_all(ends_[1], "late", reason, rules));
  EXPECT_EQ(errno, EAGAIN);
}

void count_alarm(int /*signo*/) {}

// A blocking write to a full pipe, cut short every millisecond by a
// signal whose handler does not restart it: a run of interruptions ends
// within the patience, or within a second where the patience has no
// limit, and says so, rather than trying for ever.
TEST_F(FullPipe, ARunOfInterruptionsEndsWithinThePatience) {
  fill(0);
  ASSERT_TRUE(sys::set_blocking(ends_[1], true));
  struct sigaction interrupting {};
  interrupting.sa_handler = count_alarm;
  sigemptyset(&interrupting.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGALRM, &interrupting, &before), 0);
  const itimerval every_milli{{0, 1000}, {0, 1000}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every_milli, nullptr), 0);
  for (const auto patience : {std::chrono::milliseconds{50}, sys::kWaitForever}) {
    sys::WriteRules rules;
    rules.patience = patience;
    int reason = 0;
    EXPECT_FALSE(sys::write_all(ends_[1], "late", reason, rules));
    EXPECT_EQ(reason, EINTR);
  }
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &before, nullptr);
}

TEST_F(FullPipe, AReaderThatComesInTimeGetsEveryByte) {
  fill(0);
  const std::string bytes(100000, 'y');
  std::size_t read = 0;
  std::thread reader([&] {
    std::this_thread::sleep_for(20ms);
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends_[0], buffer, sizeof buffer)) > 0;) {
      read += static_cast<std::size_t>(got);
    }
  });
  sys::WriteRules rules;
  int reason = 0;
  rules.patience = sys::kWaitForever;
  EXPECT_TRUE(sys::write_all(ends_[1], bytes, reason, rules));
  ::close(ends_[1]);
  ends_[1] = -1;
  reader.join();
  EXPECT_GE(read, bytes.size());
}

// The write end moved beyond what a select set holds (a parent may leave
// that many descriptors open); false where the limits do not allow it.
bool FullPipe::move_beyond_select() {
  const int wanted = FD_SETSIZE + 8;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur <= static_cast<rlim_t>(wanted)) {
    if (limit.rlim_max <= static_cast<rlim_t>(wanted)) return false;
    limit.rlim_cur = static_cast<rlim_t>(wanted) + 1;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  }
  const int moved = ::fcntl(ends_[1], F_DUPFD, wanted);
  if (moved < 0) return false;
  ::close(ends_[1]);
  ends_[1] = moved;
  return true;
}

TEST_F(FullPipe, ADescriptorBeyondASelectSetIsWaitedForAlike) {
  if (!move_beyond_select()) GTEST_SKIP() << "no descriptor beyond FD_SETSIZE allowed here";
  fill(0);
  sys::WriteRules rules;
  int reason = 0;
  rules.patience = 50ms;
  EXPECT_FALSE(sys::write_all(ends_[1], "late", reason, rules));
  EXPECT_EQ(errno, EAGAIN);

  std::thread reader([&] {
    std::this_thread::sleep_for(20ms);
    char buffer[4096];
    for (std::size_t taken = 0; taken < 8192;) {
      const ssize_t got = ::read(ends_[0], buffer, sizeof buffer);
      if (got <= 0) break;
      taken += static_cast<std::size_t>(got);
    }
  });
  rules.patience = sys::kWaitForever;
  EXPECT_TRUE(sys::write_all(ends_[1], std::string(4096, 'w'), reason, rules));
  reader.join();
}

TEST_F(FullPipe, CarryOnGivesUpTheRestBeforeTheNextWrite) {
  fill(4096);
  int asked = 0;
  sys::WriteRules rules;
  int reason = 0;
  rules.patience = sys::kWaitForever;
  rules.context = &asked;
  rules.carry_on = [](const void* context) {
    ++*static_cast<int*>(const_cast<void*>(context));
    return false;
  };
  EXPECT_FALSE(sys::write_all(ends_[1], std::string(8192, 'z'), reason, rules));
  EXPECT_EQ(errno, ECANCELED);
  EXPECT_EQ(asked, 1);
  // The first write filled the room; nothing was tried after it.
  const std::string got = drain();
  EXPECT_EQ(got.size() - got.find('z'), 4096u);
}

// With the signals held, a write to a pipe nobody reads fails with EPIPE
// and the process lives on; a SIGPIPE sent before is still there after.
TEST(HeldSignals, ABrokenPipeIsAFailureNotADeath) {
  for (const bool waiting_before : {false, true}) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t old_mask;
    ASSERT_EQ(::sigprocmask(SIG_BLOCK, &pipe_only, &old_mask), 0);
    if (waiting_before) ::raise(SIGPIPE);
    sys::WriteRules rules;
    int reason = 0;
    rules.hold_signals = true;
    EXPECT_FALSE(sys::write_all(ends[1], "lost", reason, rules));
    EXPECT_EQ(errno, EPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE) == 1, waiting_before);
    const timespec no_wait{0, 0};
    ::sigtimedwait(&pipe_only, nullptr, &no_wait);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    ::close(ends[1]);
  }
  // Unheld, with SIGPIPE not blocked: had it been raised, the test would
  // have ended here.
}

// Over the file size limit the write fails with EFBIG and the SIGXFSZ the
// kernel raised for it ends nothing. In a child, whose limit is its own.
TEST(HeldSignals, AFileOverTheSizeLimitIsAFailureNotADeath) {
  char path[] = "/tmp/write_limit_XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::unlink(path);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit small{10, 10};
    ::setrlimit(RLIMIT_FSIZE, &small);
    sys::WriteRules rules;
    int reason = 0;
    rules.hold_signals = true;
    const bool whole = sys::write_all(fd, std::string(20, 'f'), reason, rules);
    ::_exit(!whole && errno == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(fd);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
