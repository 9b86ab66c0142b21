// Cardlet in a real 80x25 terminal: the title card during its pause and
// the blank screen after it, cell by cell with colours, as the screen
// model's golden pictures show them.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "capture.h"
#include "checks.h"
#include "golden.h"
#include "program_path.h"
#include "terminal.h"

namespace e2e {
namespace {

constexpr const char* kCardlet = kProgramPath;
constexpr const char* kPause = "title_card_pause.txt";
constexpr const char* kPauseRedirected = "title_card_pause_redirected.txt";
constexpr const char* kAfter = "title_card_after.txt";
constexpr int kSignalBase = 128;
// Time for typed keys to be echoed and drawn, were they echoed at all.
constexpr std::chrono::milliseconds kEchoSettle{400};

std::string coloured(const TermScreen& screen) { return render(screen); }

// An eight-colour terminal shows text colours 8-15 as bold plus the base.
TermScreen bold_as_bright(TermScreen screen) {
  for (TermCell& cell : screen.cells) {
    if ((cell.attributes & kBold) == 0) continue;
    if (cell.fg >= 0 && cell.fg < 8) cell.fg += 8;
    cell.attributes &= ~static_cast<unsigned>(kBold);
  }
  return screen;
}
std::string coloured_bold_bright(const TermScreen& screen) {
  return render(bold_as_bright(screen));
}
std::string uncoloured(const TermScreen& screen) { return text_part(render(screen)); }

Launch cardlet_in(const Scratch& dir) {
  Launch launch;
  launch.program = {kCardlet};
  launch.directory = dir.path();
  return launch;
}

// One way a terminal can be set up, and the form its colours must take.
struct TerminalSetup {
  const char* name;
  const char* term;
  std::vector<std::string> environment;
  std::vector<ColourForm> colours;
  bool bold_is_bright = false;
};

// A colour number of the sixteen, or an exact palette colour.
const std::vector<ColourForm> kSixteen = {ColourForm::basic, ColourForm::indexed};
const std::vector<ColourForm> kTrueColour = {ColourForm::rgb};

void PrintTo(const TerminalSetup& setup, std::ostream* out) { *out << setup.name; }

class CardletOn : public ::testing::TestWithParam<TerminalSetup> {};

TEST_P(CardletOn, ShowsTheCardThenLeavesABlankScreen) {
  const TerminalSetup& setup = GetParam();
  Scratch dir;
  Launch launch = cardlet_in(dir);
  launch.term = setup.term;
  launch.environment = setup.environment;
  Terminal terminal(launch);

  const auto seen = setup.bold_is_bright ? coloured_bold_bright : coloured;
  const std::string pause = golden::read_golden(kPause);
  EXPECT_TRUE(same_picture(pause, terminal.await_rendering(pause, seen, true)));
  const TermScreen during =
      setup.bold_is_bright ? bold_as_bright(terminal.look()) : terminal.look();
  EXPECT_TRUE(every_cell_coloured(during));
  EXPECT_TRUE(colours_given_as(during, setup.colours));
  EXPECT_TRUE(no_attributes(during));

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  EXPECT_TRUE(modes_restored(end.stty));
  const std::string after = golden::read_golden(kAfter);
  EXPECT_TRUE(same_picture(after, terminal.await_rendering(after, seen, false)));
  const TermScreen blank = terminal.look();
  EXPECT_TRUE(every_cell_coloured(blank));
  EXPECT_TRUE(colours_given_as(blank, setup.colours));
  EXPECT_TRUE(blank.cursor_visible);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CardletOn,
    ::testing::Values(
        TerminalSetup{"Bce", "xterm-256color", {}, kSixteen},
        TerminalSetup{"NoBce", "tmux-256color", {}, kSixteen},
        TerminalSetup{"EightColoursNoBce", "screen", {}, kSixteen, true},
        TerminalSetup{"TrueColour", "xterm-256color", {"COLORTERM=truecolor"}, kTrueColour},
        TerminalSetup{"TrueColourNoBce", "tmux-256color", {"COLORTERM=24bit"}, kTrueColour},
        // Only a value turns colour off.
        TerminalSetup{"EmptyNoColour", "xterm-256color", {"NO_COLOR="}, kSixteen}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cardlet, WithNoColourShowsTheSameTextWithoutAnyColour) {
  Scratch dir;
  Launch launch = cardlet_in(dir);
  launch.environment = {"NO_COLOR=1"};
  Terminal terminal(launch);

  const std::string pause = text_part(golden::read_golden(kPause));
  EXPECT_TRUE(same_picture(pause, terminal.await_rendering(pause, uncoloured, true)));
  const TermScreen during = terminal.look();
  EXPECT_TRUE(no_colour_anywhere(during));

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  const std::string after = text_part(golden::read_golden(kAfter));
  EXPECT_TRUE(same_picture(after, terminal.await_rendering(after, uncoloured, false)));
  EXPECT_TRUE(no_colour_anywhere(terminal.look()));
}

TEST(Cardlet, WithStandardOutputInAFileDrawsTheCardFromTheTopRow) {
  Scratch dir;
  Launch launch = cardlet_in(dir);
  launch.stdout_to = "out.txt";
  Terminal terminal(launch);

  const std::string pause = golden::read_golden(kPauseRedirected);
  EXPECT_TRUE(same_picture(pause, terminal.await_rendering(pause, coloured, true)));
  EXPECT_TRUE(every_cell_coloured(terminal.look()));

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  const std::string after = golden::read_golden(kAfter);
  EXPECT_TRUE(same_picture(after, terminal.await_rendering(after, coloured, false)));
  EXPECT_EQ(read_bytes(dir.path() / "out.txt"), "\r\n\r\n\r\n\r\n" + std::string(16, ' '));
}

TEST(Cardlet, KeysTypedDuringThePauseAreNeitherShownNorTakenFromTheShell) {
  Scratch dir;
  Launch launch = cardlet_in(dir);
  launch.afterwards = "IFS= read -r line; printf %s \"$line\" > keys.txt";
  Terminal terminal(launch);

  const std::string pause = golden::read_golden(kPause);
  ASSERT_TRUE(same_picture(pause, terminal.await_rendering(pause, coloured, true)));
  terminal.type("abc");
  terminal.press("Enter");
  std::this_thread::sleep_for(kEchoSettle);
  EXPECT_TRUE(same_picture(pause, render(terminal.look())));
  EXPECT_FALSE(terminal.ending().has_value()) << "a key ended the pause";

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(read_bytes(dir.path() / "keys.txt"), "abc");
  const std::string after = golden::read_golden(kAfter);
  EXPECT_TRUE(same_picture(after, terminal.await_rendering(after, coloured, false)));
}

// How the run ends, and where the shell then goes on.
struct Stop {
  const char* name;
  int signal;  // 0: the run ends by itself
  int cursor_row;
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

class CardletStopped : public ::testing::TestWithParam<Stop> {};

// The shell prints one character after the program: it must land at the
// model's cursor in the terminal's own colours.
TEST_P(CardletStopped, LeavesTheTerminalAsTheShellExpects) {
  const Stop& stop = GetParam();
  Scratch dir;
  Launch launch = cardlet_in(dir);
  launch.afterwards = "printf X";
  Terminal terminal(launch);

  const std::string pause = golden::read_golden(kPause);
  ASSERT_TRUE(same_picture(pause, terminal.await_rendering(pause, coloured, true)));
  if (stop.signal != 0) {
    ASSERT_EQ(::kill(terminal.program_pid(), stop.signal), 0);
  }

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, stop.signal == 0 ? 0 : kSignalBase + stop.signal);
  EXPECT_TRUE(modes_restored(end.stty));
  const TermScreen screen = terminal.await([&](const TermScreen& s) {
    return s.at(stop.cursor_row - 1, 0).ch == U'X' && s.cursor_col == 2;
  });
  const TermCell& x = screen.at(stop.cursor_row - 1, 0);
  EXPECT_EQ(x.ch, U'X');
  EXPECT_EQ(x.fg, kDefaultColour);
  EXPECT_EQ(x.bg, kDefaultColour);
  EXPECT_EQ(x.attributes, 0u);
  EXPECT_EQ(screen.cursor_row, stop.cursor_row);
  EXPECT_EQ(screen.cursor_col, 2);
  EXPECT_TRUE(screen.cursor_visible);
}

INSTANTIATE_TEST_SUITE_P(Endings, CardletStopped,
                         ::testing::Values(Stop{"AtItsEnd", 0, 1}, Stop{"ByInterrupt", SIGINT, 21},
                                           Stop{"ByTerminate", SIGTERM, 21},
                                           Stop{"ByHangUp", SIGHUP, 21}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
