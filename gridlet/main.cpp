// SPDX-License-Identifier: MIT
// Gridlet: reads function.dat, writes its thirty numbers as the framed
// table function.txt, and reports the outcome in a framed message.
#include <cstdlib>
#include <optional>
#include <string>

#include "#3/HELP.h"
#include "#3/PRNBRDR.h"
#include "#3/VYQS.h"
#include "console/console.h"
#include "gridlet/enter.h"
#include "gridlet/globals.h"
#include "gridlet/messages.h"
#include "gridlet/platform.h"
#include "gridlet/table.h"
#include "system/standard_error.h"

namespace {

using gridlet::fin;
using gridlet::fout;
namespace message = gridlet::message;

constexpr const char* kDataFile = "function.dat";
constexpr const char* kResultFile = "function.txt";

constexpr int kRed = 4;
constexpr int kGreen = 2;
constexpr unsigned kFailureSeconds = 3;
constexpr unsigned kSuccessSeconds = 2;

constexpr const char* kProgram = "gridlet";
constexpr const char* kCannotOpen = "cannot open";
constexpr const char* kCannotRead = "cannot read";
constexpr const char* kCannotWrite = "cannot write";

// The system's reason in the user's language and character set; the rest
// of the line is ASCII, which every character set shares.
std::string reason_text(int reason) {
  switch (reason) {
    case gridlet::kNotRegularFile: return "not a regular file";
    case gridlet::kSameFile: return std::string("the same file as ") + kDataFile;
    case gridlet::kSameAsStandardOutput: return "the same file as standard output";
    default: return gridlet::platform::reason_text(reason);
  }
}

// One line on standard error; a standard error nobody reads loses it.
void tell_standard_error(const char* file, const char* action, int reason) {
  sys::tell_standard_error(std::string(kProgram) + ": " + file + ": " + action +
                                         ": " + reason_text(reason));
}

// On a terminal the framed message is the report. Where nobody sees it (no
// terminal, a hung-up one, a run in the background), standard error gets
// one line in its place; also when the terminal is lost during the pause.
[[noreturn]] void fail(const char* errormsg, const char* file, const char* action, int reason) {
  // Refused because standard output is that very file: it gets nothing
  // at all, not even what the title card gave standard output.
  if (reason == gridlet::kSameAsStandardOutput) console::withhold_stdout();
  prnborder(errormsg, kRed);
  const bool seen = console::show();
  if (!seen) tell_standard_error(file, action, reason);
  console::sleep(kFailureSeconds);
  if (seen && !console::show()) tell_standard_error(file, action, reason);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  answer_help(argc, argv, Program::gridlet);
  float a[gridlet::m][gridlet::n] = {};

  vyqs();
  console::clrscr();

  // Neither file may be where standard output writes (gridlet >
  // function.txt): its text would land on their bytes.
  const std::optional<gridlet::FileId> output = gridlet::platform::standard_output();
  fin.open(kDataFile, output);
  if (fin.fail()) fail(message::kDataOpenFailed, kDataFile, kCannotOpen, fin.error());
  // Not cut when it is function.dat itself, reached through a link.
  fout.open(kResultFile, fin.file_id(), output);
  if (fout.fail()) fail(message::kResultOpenFailed, kResultFile, kCannotOpen, fout.error());

  gridlet::enter(a);
  gridlet::p(a);
  fout.close();

  // The system refused to read the data or to keep the result: saying the
  // results are in function.txt would be untrue.
  if (fin.io_error()) fail(message::kDataReadFailed, kDataFile, kCannotRead, fin.error());
  if (fout.io_error()) fail(message::kResultWriteFailed, kResultFile, kCannotWrite, fout.error());

  console::printf("\n\n\n\n\n\n");
  prnborder(message::kDone, kGreen);
  console::sleep(kSuccessSeconds);
  return 0;
}
