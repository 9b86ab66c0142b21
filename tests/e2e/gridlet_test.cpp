// SPDX-License-Identifier: MIT
// Gridlet in a real 80x25 terminal, each scenario in a directory of its
// own: the title card first, then the framed message the run ends on, cell
// by cell; the exit status; and function.dat and function.txt byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "program_path.h"
#include "tests/e2e/capture.h"
#include "tests/e2e/checks.h"
#include "tests/e2e/process.h"
#include "tests/e2e/terminal.h"
#include "tests/support/files.h"
#include "tests/support/golden.h"

namespace e2e {
namespace {

using support::cp866_to_utf8;
using support::read_bytes;
using support::TempDir;
using support::write_bytes;

namespace fs = std::filesystem;

constexpr const char* kGridlet = kProgramPath;
constexpr const char* kData = "function.dat";
constexpr const char* kResult = "function.txt";
constexpr const char* kCardPause = "title_card_pause.txt";
constexpr const char* kCardPauseRedirected = "title_card_pause_redirected.txt";
constexpr const char* kNobody = "65534";
constexpr const char* kFullDevice = "/dev/full";
constexpr const char* kProcessMemory = "/proc/self/mem";

constexpr int kRed = 4;
constexpr int kGreen = 2;
constexpr int kMessageColour = 7;
constexpr int kBlankText = 15;  // what the title card leaves current
constexpr int kBlankBackground = 0;

const std::u32string kDataOpenFailed = U"Ошибка при открытии файла данных function.dat";
const std::u32string kResultOpenFailed = U"Ошибка при открытии файла результатов function.txt";
const std::u32string kReadFailed = U"Ошибка при чтении файла данных function.dat";
const std::u32string kWriteFailed = U"Ошибка при записи файла результатов function.txt";
const std::u32string kDone = U"Вывод данных завершён! Ваши результаты в function.txt";

// ---------------------------------------------------------------------------
// Expected screens

// A blank screen with one framed message whose top line is on `top_row`
// (1-based): k spaces, the box in colour `u`, the message in colour 7.
std::string framed_screen(int top_row, const std::u32string& message, int u) {
  golden::Picture picture;
  for (golden::Shown& cell : picture.cells) {
    cell = golden::Shown{U' ', kBlankText, kBlankBackground};
  }
  const int length = static_cast<int>(message.size());
  const int k = 37 - length / 2;
  const int top = top_row - 1;
  auto put = [&](int row, int col, char32_t ch, int fg) {
    picture.at(row, col) = golden::Shown{ch, fg, kBlankBackground};
  };
  put(top, k, U'╔', u);
  put(top + 1, k, U'║', u);
  put(top + 2, k, U'╚', u);
  for (int i = 0; i < length + 2; ++i) {
    put(top, k + 1 + i, U'═', u);
    put(top + 2, k + 1 + i, U'═', u);
  }
  put(top, k + length + 3, U'╗', u);
  put(top + 1, k + length + 3, U'║', u);
  put(top + 2, k + length + 3, U'╝', u);
  for (int i = 0; i < length; ++i) put(top + 1, k + 2 + i, message[i], kMessageColour);
  picture.cursor_row = top_row + 3;
  picture.cursor_col = 1;
  return golden::render(picture);
}

// ---------------------------------------------------------------------------
// Files

// Unicode to code page 866, inverting the tests' own table.
std::string cp866(const std::u32string& text) {
  static const std::map<char32_t, char> table = [] {
    std::map<char32_t, char> out;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      out[golden::cp866_to_unicode(static_cast<unsigned char>(byte))] = static_cast<char>(byte);
    }
    return out;
  }();
  std::string out;
  for (char32_t c : text) out += c < 0x80 ? static_cast<char>(c) : table.at(c);
  return out;
}

// One cell of the data file: how it is written there, and the number text
// the table shows for it.
struct Value {
  const char* in;
  const char* out;
};

// Thirty values whose number texts are known, row by row.
constexpr std::array<std::array<Value, 6>, 5> kValues = {{
    {{{"1", "1e+00"},
      {"1.5", "1.5e+00"},
      {"-2.25", "-2.25e+00"},
      {"0.1", "1e-01"},
      {"12345.678", "1.2346e+04"},
      {"-1.23456", "-1.2346e+00"}}},
    {{{"0", "0e+00"},
      {"-0", "0e+00"},
      {"0.25", "2.5e-01"},
      {"-0.001", "-1e-03"},
      {"15", "1.5e+01"},
      {"123456", "1.2346e+05"}}},
    {{{"99999.5", "1e+05"},
      {"9.99995", "1e+01"},
      {"0.99999994", "1e+00"},
      {"0.00001", "1e-05"},
      {"0.333333343", "3.3333e-01"},
      {"0.6666667", "6.6667e-01"}}},
    {{{"3.4028235e38", "3.4028e+38"},
      {"-3.4028235e38", "-3.4028e+38"},
      {"1.4e-45", "1.4013e-45"},
      {"1.03125", "1.0313e+00"},
      {"65098.5", "6.5098e+04"},
      {"1e40", "3.4028e+38"}}},
    {{{"+5", "5e+00"},
      {".5", "5e-01"},
      {"5.", "5e+00"},
      {"1E3", "1e+03"},
      {"2.5e-3", "2.5e-03"},
      {"-1e40", "-3.4028e+38"}}},
}};

const std::array<std::u32string, 6> kHeader = {
    U"Таблица значений функции f(x, y)",
    U"пять строк по шесть значений",
    U"",
    U"╔══════════╤══════════╤══════════╤══════════╤══════════╤══════════╗",
    U"╟──────────┼──────────┼──────────┼──────────┼──────────┼──────────╢",
    U"╚══════════╧══════════╧══════════╧══════════╧══════════╧══════════╝",
};

// A DOS text file: the header, then the values six to a line, with spaces
// and tabs between them, and a remark after the thirtieth that is never read.
std::string fixture_data() {
  std::string out;
  for (const std::u32string& line : kHeader) out += cp866(line) + "\r\n";
  for (const auto& row : kValues) {
    for (std::size_t col = 0; col < row.size(); ++col) {
      out += row[col].in;
      out += col + 1 < row.size() ? (col % 2 == 0 ? " " : "\t ") : "\r\n";
    }
  }
  return out + "31 and more\r\n";
}

std::string table_row(const std::array<const char*, 6>& texts) {
  constexpr std::size_t kField = 10;
  std::string out = "\xBA";
  for (std::size_t col = 0; col < texts.size(); ++col) {
    std::string field = texts[col];
    if (field.size() < kField) field.append(kField - field.size(), ' ');
    out += field;
    out += col + 1 < texts.size() ? "\xB3" : "\xBA";
  }
  return out + "\r\n";
}

// function.txt: header lines 1 to 4, then each row line followed by
// header line 5, or 6 after the last.
std::string result_file(const std::array<std::string, 6>& header,
                        const std::array<std::array<const char*, 6>, 5>& rows) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += header[i] + "\r\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += table_row(rows[r]);
    out += (r + 1 < rows.size() ? header[4] : header[5]) + "\r\n";
  }
  return out;
}

std::string fixture_result() {
  std::array<std::string, 6> header;
  for (std::size_t i = 0; i < header.size(); ++i) header[i] = cp866(kHeader[i]);
  std::array<std::array<const char*, 6>, 5> rows{};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) rows[r][c] = kValues[r][c].out;
  }
  return result_file(header, rows);
}

// An empty data file: empty header lines, and cells that no read sets.
std::string zeros_result() {
  std::array<std::array<const char*, 6>, 5> rows{};
  for (auto& row : rows) row.fill("0e+00");
  return result_file({}, rows);
}

// What stands at `path`, as a comparable string.
std::string describe(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || status.type() == fs::file_type::not_found) return "nothing";
  if (fs::is_symlink(status)) return "a link to " + fs::read_symlink(path).string();
  if (fs::is_directory(status)) {
    return fs::is_empty(path) ? "an empty directory" : "a directory with files";
  }
  if (fs::is_fifo(status)) return "a FIFO";  // reading it would wait for a writer
  return "a file holding " + ::testing::PrintToString(read_bytes(path).value_or("?"));
}

std::string a_file_holding(const std::string& bytes) {
  return "a file holding " + ::testing::PrintToString(bytes);
}

// ---------------------------------------------------------------------------
// Scenarios

struct Place {
  fs::path work;  // the current directory of the run
  fs::path bin;   // where an unprivileged copy of the program lies
};

// How the run ends.
enum class Outcome { done, data_open_failed, result_open_failed, read_failed, write_failed };

// What function.txt holds afterwards.
enum class Result { fixture_table, zeros_table, nothing, unchanged, part_of_the_table };

struct Scenario {
  const char* name;
  void (*prepare)(const Place& place);
  bool as_ordinary_user;  // the refusals root would override
  Outcome outcome;
  Result result;
  const char* limits = nullptr;  // sh commands run before the program, e.g. "ulimit -f 0"
  const char* needs = nullptr;   // a file the scenario cannot do without
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

void data_file(const Place& p) { write_bytes(p.work / kData, fixture_data()); }

void make_fifo(const fs::path& path) {
  if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
}


const std::string kOldResult = std::string(4000, 'x') + "\r\nan older and longer result\r\n";

const Scenario kScenarios[] = {
    {"Success", data_file, false, Outcome::done, Result::fixture_table},
    {"SuccessOverALongerResult",
     [](const Place& p) {
       data_file(p);
       write_bytes(p.work / kResult, kOldResult);
     },
     false, Outcome::done, Result::fixture_table},
    {"EmptyDataFile", [](const Place& p) { write_bytes(p.work / kData, ""); }, false, Outcome::done,
     Result::zeros_table},
    {"NoDataFile", [](const Place&) {}, false, Outcome::data_open_failed, Result::nothing},
    {"DataFileIsADirectory", [](const Place& p) { fs::create_directory(p.work / kData); }, false,
     Outcome::data_open_failed, Result::nothing},
    {"DataFileUnreadable",
     [](const Place& p) {
       data_file(p);
       fs::permissions(p.work / kData, fs::perms::none);
     },
     true, Outcome::data_open_failed, Result::nothing},
    {"ResultFileReadOnly",
     [](const Place& p) {
       data_file(p);
       write_bytes(p.work / kResult, kOldResult);
       fs::permissions(p.work / kResult,
                       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     true, Outcome::result_open_failed, Result::unchanged},
    {"ResultFileIsADirectory",
     [](const Place& p) {
       data_file(p);
       fs::create_directory(p.work / kResult);
     },
     false, Outcome::result_open_failed, Result::unchanged},
    {"DiskFull",
     [](const Place& p) {
       data_file(p);
       fs::create_symlink(kFullDevice, p.work / kResult);
     },
     false, Outcome::write_failed, Result::unchanged, nullptr, kFullDevice},
    {"DataReadRefused", [](const Place& p) { fs::create_symlink(kProcessMemory, p.work / kData); },
     false, Outcome::read_failed, Result::zeros_table, nullptr, kProcessMemory},
    {"ResultIsASymbolicLinkToTheData",
     [](const Place& p) {
       data_file(p);
       fs::create_symlink(kData, p.work / kResult);
     },
     false, Outcome::result_open_failed, Result::unchanged},
    {"ResultIsAHardLinkToTheData",
     [](const Place& p) {
       data_file(p);
       fs::create_hard_link(p.work / kData, p.work / kResult);
     },
     false, Outcome::result_open_failed, Result::unchanged},
    {"ResultIsAFifoWithoutAReader",
     [](const Place& p) {
       data_file(p);
       make_fifo(p.work / kResult);
     },
     false, Outcome::result_open_failed, Result::unchanged},
    {"ResultIsTheNullDevice",
     [](const Place& p) {
       data_file(p);
       fs::create_symlink("/dev/null", p.work / kResult);
     },
     false, Outcome::done, Result::unchanged, nullptr, "/dev/null"},
    {"NoRoomAllowedForTheResult", data_file, false, Outcome::write_failed,
     Result::part_of_the_table, "ulimit -f 0"},
    {"RoomForPartOfTheResult", data_file, false, Outcome::write_failed, Result::part_of_the_table,
     "ulimit -f 1"},
};

// The message, its colour and the row of its top line, with standard output
// on the terminal.
struct Message {
  std::u32string text;
  int colour;
  int top_row;
  int status;
};

Message message_for(Outcome outcome) {
  switch (outcome) {
    case Outcome::done: return {kDone, kGreen, 7, 0};
    case Outcome::data_open_failed: return {kDataOpenFailed, kRed, 1, 1};
    case Outcome::result_open_failed: return {kResultOpenFailed, kRed, 1, 1};
    case Outcome::read_failed: return {kReadFailed, kRed, 1, 1};
    case Outcome::write_failed: return {kWriteFailed, kRed, 1, 1};
  }
  return {};
}

// The screen a run with standard output on the terminal ends on.
std::string last_screen(Outcome outcome) {
  const Message message = message_for(outcome);
  return framed_screen(message.top_row, message.text, message.colour);
}

// A directory for the run, and beside it a copy of the program that an
// unprivileged user can reach whatever the build tree's permissions.
Place make_place(const TempDir& scratch) {
  Place place{scratch.path() / "work", scratch.path() / "bin"};
  fs::create_directory(place.work);
  fs::create_directory(place.bin);
  fs::permissions(place.work, fs::perms::all);  // 0777: nothing but the files' own modes refuses
  fs::permissions(place.bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  return place;
}

std::vector<std::string> gridlet_as_ordinary_user(const Place& place) {
  const fs::path copy = place.bin / "gridlet";
  fs::copy_file(kGridlet, copy);
  if (::geteuid() != 0) return {copy.string()};
  return {"setpriv", std::string("--reuid=") + kNobody, std::string("--regid=") + kNobody,
          "--clear-groups", copy.string()};
}

// The program under sh, after `commands`.
std::vector<std::string> after_commands(const std::string& commands,
                                        const std::vector<std::string>& program) {
  std::vector<std::string> argv = {"sh", "-c", commands + " && exec \"$@\"", "sh"};
  argv.insert(argv.end(), program.begin(), program.end());
  return argv;
}

// Why a scenario cannot run here; empty when it can.
std::string missing_for(const Scenario& scenario) {
  if (scenario.needs != nullptr && !fs::exists(scenario.needs)) {
    return std::string("needs ") + scenario.needs;
  }
  if (scenario.as_ordinary_user && ::geteuid() == 0 && !on_path("setpriv")) {
    return "needs setpriv to run as an ordinary user";
  }
  return {};
}

std::string coloured(const TermScreen& screen) { return render(screen); }

class GridletRun : public ::testing::TestWithParam<Scenario> {};

// The final screens as pictures in files of their own, for the DOS build's
// check in DOSBox, which compares with files: kept the screens the runs
// here end on (UPDATE_GOLDEN=1 writes them anew).
TEST(GridletScreens, TheGoldenPicturesAreTheFinalScreens) {
  const std::pair<const char*, Outcome> pictures[] = {
      {"gridlet_done.txt", Outcome::done},
      {"gridlet_data_open_failed.txt", Outcome::data_open_failed},
      {"gridlet_result_open_failed.txt", Outcome::result_open_failed},
  };
  for (const auto& [name, outcome] : pictures) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(golden::matches_golden(name, last_screen(outcome)));
  }
}

TEST_P(GridletRun, EndsOnItsMessageWithItsFiles) {
  const Scenario& scenario = GetParam();
  if (const std::string missing = missing_for(scenario); !missing.empty()) GTEST_SKIP() << missing;
  TempDir scratch;
  const Place place = make_place(scratch);
  scenario.prepare(place);
  const std::string data_before = describe(place.work / kData);
  const std::string result_before = describe(place.work / kResult);

  Launch launch;
  launch.program = scenario.as_ordinary_user ? gridlet_as_ordinary_user(place)
                                             : std::vector<std::string>{kGridlet};
  if (scenario.limits != nullptr) launch.program = after_commands(scenario.limits, launch.program);
  launch.directory = place.work;
  Terminal terminal(launch);

  const std::string card = golden::read_golden(kCardPause);
  EXPECT_TRUE(same_picture(card, terminal.await_rendering(card, coloured, true)));

  const std::string last = last_screen(scenario.outcome);
  EXPECT_TRUE(same_picture(last, terminal.await_rendering(last, coloured, false)));
  EXPECT_TRUE(every_cell_coloured(terminal.look()));

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, message_for(scenario.outcome).status);
  EXPECT_TRUE(modes_restored(end.stty));
  const TermScreen final_screen = terminal.look();
  EXPECT_TRUE(same_picture(last, render(final_screen))) << "the screen changed at the end";
  EXPECT_TRUE(final_screen.cursor_visible);

  EXPECT_EQ(describe(place.work / kData), data_before);
  const std::string result = describe(place.work / kResult);
  switch (scenario.result) {
    case Result::fixture_table: EXPECT_EQ(result, a_file_holding(fixture_result())); break;
    case Result::zeros_table: EXPECT_EQ(result, a_file_holding(zeros_result())); break;
    case Result::nothing: EXPECT_EQ(result, "nothing"); break;
    case Result::unchanged: EXPECT_EQ(result, result_before); break;
    case Result::part_of_the_table: {
      const std::string table = fixture_result();
      const std::string part = read_bytes(place.work / kResult).value_or("?");
      EXPECT_LT(part.size(), table.size());
      EXPECT_EQ(part, table.substr(0, part.size()));
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GridletRun, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// With standard output in a file, what goes through it moves no cursor:
// the card starts on row 1, and so does the message.
struct Redirected {
  const char* name;
  bool with_data;
  Outcome outcome;
  std::string out;  // the bytes standard output receives
};

void PrintTo(const Redirected& r, std::ostream* out) { *out << r.name; }

const std::string kCardOut = "\r\n\r\n\r\n\r\n" + std::string(16, ' ');

class GridletRedirected : public ::testing::TestWithParam<Redirected> {};

TEST_P(GridletRedirected, DrawsFromTheTopRowAndWritesOnlyLineEndsToTheFile) {
  const Redirected& r = GetParam();
  TempDir scratch;
  const Place place = make_place(scratch);
  if (r.with_data) data_file(place);

  Launch launch;
  launch.program = {kGridlet};
  launch.directory = place.work;
  launch.stdout_to = "out.txt";
  Terminal terminal(launch);

  const std::string card = golden::read_golden(kCardPauseRedirected);
  EXPECT_TRUE(same_picture(card, terminal.await_rendering(card, coloured, true)));
  const Message message = message_for(r.outcome);
  const std::string last = framed_screen(1, message.text, message.colour);
  EXPECT_TRUE(same_picture(last, terminal.await_rendering(last, coloured, false)));

  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, message.status);
  EXPECT_EQ(read_bytes(place.work / "out.txt"), r.out);
  if (r.with_data) {
    EXPECT_EQ(read_bytes(place.work / kResult), fixture_result());
  }
}

INSTANTIATE_TEST_SUITE_P(StandardOutput, GridletRedirected,
                         ::testing::Values(Redirected{"Success", true, Outcome::done,
                                                      kCardOut + "\r\n\r\n\r\n\r\n\r\n\r\n" + "\r"},
                                           Redirected{"NoDataFile", false,
                                                      Outcome::data_open_failed, kCardOut + "\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A FIFO with a reader

TEST(GridletFifo, AReaderAtTheOtherEndGetsTheTable) {
  TempDir scratch;
  const Place place = make_place(scratch);
  data_file(place);
  const fs::path fifo = place.work / kResult;
  make_fifo(fifo);

  Finished reader;
  std::thread cat([&] { reader = run({"cat", fifo.string()}, {"PATH=/usr/bin:/bin"}); });
  // A writer of our own, opened once cat is there (a reader waiting in
  // its open counts), keeps cat from seeing the end of the file before
  // the run has written anything; it is closed after the run.
  int holder = -1;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while ((holder = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (holder < 0) holder = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // lets cat go
  EXPECT_GE(holder, 0);

  Launch launch;
  launch.program = {kGridlet};
  launch.directory = place.work;
  Terminal terminal(launch);
  const std::string last = last_screen(Outcome::done);
  EXPECT_TRUE(same_picture(last, terminal.await_rendering(last, coloured, true)));
  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 0);
  EXPECT_TRUE(modes_restored(end.stty));

  ::close(holder);
  cat.join();
  EXPECT_EQ(reader.status, 0);
  EXPECT_EQ(reader.out, fixture_result());
}

// ---------------------------------------------------------------------------
// The reason on standard error

const Scenario& scenario_named(const std::string& name) {
  for (const Scenario& scenario : kScenarios) {
    if (scenario.name == name) return scenario;
  }
  throw std::invalid_argument("no scenario " + name);
}

std::vector<std::string> program_for(const Scenario& scenario, const Place& place) {
  std::vector<std::string> program = scenario.as_ordinary_user ? gridlet_as_ordinary_user(place)
                                                               : std::vector<std::string>{kGridlet};
  if (scenario.limits != nullptr) program = after_commands(scenario.limits, program);
  return program;
}

// The program with no terminal at all (a session of its own, as under
// cron), standard error to err.txt in its directory.
Finished run_without_terminal(const fs::path& directory, const std::vector<std::string>& program) {
  std::vector<std::string> argv = {
      "setsid",          "-w", "sh", "-c", "cd \"$0\" && exec \"$@\" 2>err.txt </dev/null",
      directory.string()};
  argv.insert(argv.end(), program.begin(), program.end());
  return run(argv, {"PATH=" + environment_value("PATH", "/usr/bin:/bin"), "LC_ALL=C"});
}

struct ErrorLine {
  const char* scenario;  // one of kScenarios
  const char* line;      // what standard error receives, without its line feed
};

void PrintTo(const ErrorLine& e, std::ostream* out) { *out << e.scenario; }

class GridletWithoutTerminal : public ::testing::TestWithParam<ErrorLine> {};

TEST_P(GridletWithoutTerminal, TellsStandardErrorWhy) {
  const Scenario& scenario = scenario_named(GetParam().scenario);
  if (const std::string missing = missing_for(scenario); !missing.empty()) GTEST_SKIP() << missing;
  TempDir scratch;
  const Place place = make_place(scratch);
  scenario.prepare(place);

  const Finished done = run_without_terminal(place.work, program_for(scenario, place));
  EXPECT_EQ(done.status, message_for(scenario.outcome).status);
  const std::string expected = *GetParam().line == '\0' ? "" : GetParam().line + std::string("\n");
  EXPECT_EQ(read_bytes(place.work / "err.txt"), expected);
  EXPECT_EQ(done.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    StandardError, GridletWithoutTerminal,
    ::testing::Values(
        ErrorLine{"Success", ""},
        ErrorLine{"NoDataFile", "gridlet: function.dat: cannot open: No such file or directory"},
        ErrorLine{"DataFileUnreadable", "gridlet: function.dat: cannot open: Permission denied"},
        ErrorLine{"DataFileIsADirectory", "gridlet: function.dat: cannot open: Is a directory"},
        ErrorLine{"ResultFileReadOnly", "gridlet: function.txt: cannot open: Permission denied"},
        ErrorLine{"ResultIsASymbolicLinkToTheData",
                  "gridlet: function.txt: cannot open: the same file as function.dat"},
        ErrorLine{"DataReadRefused", "gridlet: function.dat: cannot read: Input/output error"},
        ErrorLine{"DiskFull", "gridlet: function.txt: cannot write: No space left on device"},
        // Under the limit the line needs its own room in err.txt too.
        ErrorLine{"RoomForPartOfTheResult", "gridlet: function.txt: cannot write: File too large"}),
    [](const auto& info) { return std::string(info.param.scenario); });

// Standard output that is function.txt or function.dat itself: its text
// would land on the table or the data. The run is refused with the red
// message for that file, and the file gets not one byte: not even the
// title card's standard output, which is held back until the opens.
struct OutputIsAFile {
  const char* name;
  const char* redirection;    // sh's, for the program's standard output
  const char* result_before;  // function.txt beforehand; null: none
  Outcome outcome;
  const char* result_after;  // null: none
  bool output_on_the_data;   // standard output is function.dat
};

void PrintTo(const OutputIsAFile& o, std::ostream* out) { *out << o.name; }

const OutputIsAFile kOutputIsAFile[] = {
    {"ResultFile", ">function.txt", "an older table\r\n", Outcome::result_open_failed, "", false},
    {"ResultFileAppended", ">>function.txt", "an older table\r\n", Outcome::result_open_failed,
     "an older table\r\n", false},
    {"DataFileAppended", ">>function.dat", nullptr, Outcome::data_open_failed, nullptr, true},
};

class GridletOutputIsAFile : public ::testing::TestWithParam<OutputIsAFile> {};

TEST_P(GridletOutputIsAFile, IsRefusedWithThatFilesMessage) {
  const OutputIsAFile& o = GetParam();
  TempDir scratch;
  const Place place = make_place(scratch);
  data_file(place);
  if (o.result_before != nullptr) write_bytes(place.work / kResult, o.result_before);

  Launch launch;
  launch.program = {"sh", "-c", std::string("exec \"$0\" ") + o.redirection, kGridlet};
  launch.directory = place.work;
  Terminal terminal(launch);
  const Message message = message_for(o.outcome);
  const std::string last = framed_screen(1, message.text, message.colour);
  EXPECT_TRUE(same_picture(last, terminal.await_rendering(last, coloured, true)));
  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 1);
  EXPECT_TRUE(modes_restored(end.stty));

  // The file standard output writes to gets nothing at all.
  EXPECT_EQ(read_bytes(place.work / kData), fixture_data());
  if (o.result_after == nullptr) {
    EXPECT_EQ(describe(place.work / kResult), "nothing");
  } else {
    EXPECT_EQ(read_bytes(place.work / kResult), o.result_after);
  }

  // With no terminal, standard error says why.
  TempDir quiet_scratch;
  const Place quiet = make_place(quiet_scratch);
  data_file(quiet);
  if (o.result_before != nullptr) write_bytes(quiet.work / kResult, o.result_before);
  const Finished done =
      run_without_terminal(quiet.work, {"env", "GRIDLET_NO_PAUSE=1", "sh", "-c",
                                        std::string("exec \"$0\" ") + o.redirection, kGridlet});
  EXPECT_EQ(done.status, 1);
  EXPECT_EQ(read_bytes(quiet.work / "err.txt"),
            std::string("gridlet: ") + (o.output_on_the_data ? kData : kResult) +
                ": cannot open: the same file as standard output\n");
  EXPECT_EQ(read_bytes(quiet.work / kData), fixture_data());
  if (o.result_after != nullptr) {
    EXPECT_EQ(read_bytes(quiet.work / kResult), o.result_after);
  }
}

INSTANTIATE_TEST_SUITE_P(StandardOutput, GridletOutputIsAFile, ::testing::ValuesIn(kOutputIsAFile),
                         [](const auto& info) { return std::string(info.param.name); });

// A NUL byte in a text line ends what is copied of it: the rest of that
// line is read and dropped, and the next line starts after the line end
// as always; in the heading and in the lines under the rows alike.
TEST(GridletNul, EndsWhatIsCopiedOfATextLine) {
  TempDir scratch;
  const Place place = make_place(scratch);
  const std::string nul(1, '\0');
  std::string data = "ab" + nul + "cd\r\n" + nul + "gone\r\nthird\r\nfour" + nul + "th\r\n" +
                     "sep" + nul + "arator\r\nclose" + nul + nul + "d\r\n";
  for (const auto& row : kValues) {
    for (const Value& value : row) data += std::string(value.in) + " ";
  }
  write_bytes(place.work / kData, data);

  const Finished done = run_without_terminal(place.work, {"env", "GRIDLET_NO_PAUSE=1", kGridlet});
  EXPECT_EQ(done.status, 0);
  std::array<std::array<const char*, 6>, 5> rows{};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) rows[r][c] = kValues[r][c].out;
  }
  EXPECT_EQ(read_bytes(place.work / kResult),
            result_file({"ab", "", "third", "four", "sep", "close"}, rows));
  EXPECT_EQ(read_bytes(place.work / kData), data);
}

// On the terminal, with standard error in a file: the message on the
// screen is the report, and the file stays empty.
TEST(GridletStandardError, StaysEmptyWhileTheTerminalShowsTheMessage) {
  TempDir scratch;
  const Place place = make_place(scratch);
  Launch launch;
  launch.program = {"sh", "-c", "exec \"$0\" 2>err.txt", kGridlet};
  launch.directory = place.work;
  Terminal terminal(launch);
  const std::string last = last_screen(Outcome::data_open_failed);
  EXPECT_TRUE(same_picture(last, terminal.await_rendering(last, coloured, true)));
  const Ending end = terminal.await_ending();
  EXPECT_EQ(end.status, 1);
  EXPECT_TRUE(same_picture(last, render(terminal.look())));
  EXPECT_EQ(read_bytes(place.work / "err.txt"), "");
}

// ---------------------------------------------------------------------------
// UTF-8 data files

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Utf8File {
  const char* name;
  std::string (*cp866_data)();
  bool byte_order_mark;
};

void PrintTo(const Utf8File& f, std::ostream* out) { *out << f.name; }

std::string example_data() { return read_bytes(GRIDLET_EXAMPLE).value_or(""); }

// The fixture with a first heading line of 90 Cyrillic letters: cut after
// 81, its rest the second line, the other lines one further down.
std::string long_heading_data() {
  std::u32string letters;
  for (int i = 0; i < 90; ++i) letters += static_cast<char32_t>(U'А' + i % 32);
  return cp866(letters) + "\r\n" + fixture_data();
}

class GridletUtf8 : public ::testing::TestWithParam<Utf8File> {};

TEST_P(GridletUtf8, WritesTheCodePage866ResultInUtf8) {
  const Utf8File& file = GetParam();
  const std::string data = file.cp866_data();
  ASSERT_FALSE(data.empty());
  const std::optional<std::string> converted = cp866_to_utf8(data);
  if (!converted) GTEST_SKIP() << "the system has no code page 866 converter (iconv)";
  const std::string mark = file.byte_order_mark ? std::string(kByteOrderMark) : "";

  // The code page 866 run, without a terminal, meanwhile.
  TempDir cp866_scratch;
  const Place cp866_place = make_place(cp866_scratch);
  write_bytes(cp866_place.work / kData, data);
  std::future<Finished> cp866_run = std::async(
      std::launch::async, [&] { return run_without_terminal(cp866_place.work, {kGridlet}); });

  TempDir scratch;
  const Place place = make_place(scratch);
  write_bytes(place.work / kData, mark + *converted);
  Launch launch;
  launch.program = {kGridlet};
  launch.directory = place.work;
  Terminal terminal(launch);
  const std::string last = last_screen(Outcome::done);
  EXPECT_TRUE(same_picture(last, terminal.await_rendering(last, coloured, true)));
  EXPECT_EQ(terminal.await_ending().status, 0);

  EXPECT_EQ(cp866_run.get().status, 0);
  const std::optional<std::string> expected =
      cp866_to_utf8(read_bytes(cp866_place.work / kResult).value_or(""));
  ASSERT_TRUE(expected);
  EXPECT_EQ(read_bytes(place.work / kResult), mark + *expected);
  EXPECT_EQ(read_bytes(place.work / kData), mark + *converted);
}

INSTANTIATE_TEST_SUITE_P(
    DataFiles, GridletUtf8,
    ::testing::Values(Utf8File{"Example", example_data, false},
                      Utf8File{"ExampleWithAByteOrderMark", example_data, true},
                      Utf8File{"HeadingOf90CyrillicLetters", long_heading_data, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
