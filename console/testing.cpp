// SPDX-License-Identifier: MIT
// The detached console: a display that shows nothing and hands each pause
// to the test.
#include "console/testing.h"

#include <memory>
#include <utility>

#include "console/state.h"

namespace console {

namespace {

class TestDisplay final : public Display {
 public:
  TestDisplay(bool stdout_is_console, std::function<void(unsigned)> pause)
      : stdout_is_console_(stdout_is_console), pause_(std::move(pause)) {}

  bool shows_stdout() const override { return stdout_is_console_; }
  void present(const Screen& /*screen*/) override {}
  // Nobody sees it, as with no terminal at all.
  bool seen() const override { return false; }
  void wait(const Screen& /*screen*/, unsigned seconds) override {
    if (pause_) pause_(seconds);
  }
  void finish(const Screen& /*screen*/, bool /*exiting*/) override {}

 private:
  bool stdout_is_console_;
  std::function<void(unsigned)> pause_;
};

}  // namespace

void detach_for_test(Detached setup) {
  auto display = std::make_unique<TestDisplay>(setup.stdout_is_console, std::move(setup.pause));
  // Tests see each write's bytes at once, already in text mode.
  install(std::make_unique<State>(std::move(display), setup.stdout_is_console,
                                  RedirectedStdout(std::move(setup.stdout_sink), 0)));
}

const Screen& screen() { return console().screen; }

}  // namespace console
