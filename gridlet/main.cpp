// Gridlet: reads function.dat, writes its thirty numbers as the framed
// table function.txt, and reports the outcome in a framed message.
#include <cstdlib>

#include "HELP.h"
#include "PRNBRDR.h"
#include "VYQS.h"
#include "console.h"
#include "enter.h"
#include "globals.h"
#include "table.h"

namespace {

using gridlet::fin;
using gridlet::fout;

constexpr const char* kDataFile = "function.dat";
constexpr const char* kResultFile = "function.txt";

// Code page 866.
// "Ошибка при открытии файла данных function.dat"
constexpr const char* kDataOpenFailed =
    "\x8e\xe8\xa8\xa1\xaa\xa0 \xaf\xe0\xa8 \xae\xe2\xaa\xe0\xeb\xe2\xa8\xa8 "
    "\xe4\xa0\xa9\xab\xa0 \xa4\xa0\xad\xad\xeb\xe5 function.dat";
// "Ошибка при открытии файла результатов function.txt"
constexpr const char* kResultOpenFailed =
    "\x8e\xe8\xa8\xa1\xaa\xa0 \xaf\xe0\xa8 \xae\xe2\xaa\xe0\xeb\xe2\xa8\xa8 "
    "\xe4\xa0\xa9\xab\xa0 \xe0\xa5\xa7\xe3\xab\xec\xe2\xa0\xe2\xae\xa2 function.txt";
// "Ошибка при чтении файла данных function.dat"
constexpr const char* kDataReadFailed =
    "\x8e\xe8\xa8\xa1\xaa\xa0 \xaf\xe0\xa8 \xe7\xe2\xa5\xad\xa8\xa8 "
    "\xe4\xa0\xa9\xab\xa0 \xa4\xa0\xad\xad\xeb\xe5 function.dat";
// "Ошибка при записи файла результатов function.txt"
constexpr const char* kResultWriteFailed =
    "\x8e\xe8\xa8\xa1\xaa\xa0 \xaf\xe0\xa8 \xa7\xa0\xaf\xa8\xe1\xa8 "
    "\xe4\xa0\xa9\xab\xa0 \xe0\xa5\xa7\xe3\xab\xec\xe2\xa0\xe2\xae\xa2 function.txt";
// "Вывод данных завершён! Ваши результаты в function.txt"
constexpr const char* kDone =
    "\x82\xeb\xa2\xae\xa4 \xa4\xa0\xad\xad\xeb\xe5 \xa7\xa0\xa2\xa5\xe0\xe8\xf1\xad! "
    "\x82\xa0\xe8\xa8 \xe0\xa5\xa7\xe3\xab\xec\xe2\xa0\xe2\xeb \xa2 function.txt";

constexpr int kRed = 4;
constexpr int kGreen = 2;
constexpr unsigned kFailureSeconds = 3;
constexpr unsigned kSuccessSeconds = 2;

[[noreturn]] void fail(const char* errormsg) {
  prnborder(errormsg, kRed);
  console::sleep(kFailureSeconds);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  answer_help(argc, argv, Program::gridlet);
  float a[gridlet::m][gridlet::n] = {};

  vyqs();
  console::clrscr();

  fin.open(kDataFile);
  if (fin.fail()) fail(kDataOpenFailed);
  fout.open(kResultFile);
  if (fout.fail()) fail(kResultOpenFailed);

  gridlet::enter(a);
  gridlet::p(a);
  fout.close();

  // The system refused to read the data or to keep the result: saying the
  // results are in function.txt would be untrue.
  if (fin.io_error()) fail(kDataReadFailed);
  if (fout.io_error()) fail(kResultWriteFailed);

  console::printf("\n\n\n\n\n\n");
  prnborder(kDone, kGreen);
  console::sleep(kSuccessSeconds);
  return 0;
}
