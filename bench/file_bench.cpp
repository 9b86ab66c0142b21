// SPDX-License-Identifier: MIT
// The whole data file to result file path: open both files, enter, p,
// close, over a realistic 30-number data file held in memory files.
#include <benchmark/benchmark.h>

#include <string>

#include "gridlet/enter.h"
#include "gridlet/globals.h"
#include "gridlet/table.h"
#include "tests/support/memory_file.h"

namespace {

using gridlet::fin;
using gridlet::fout;
using support::MemoryFile;

// Code page 866 heading and frame lines around thirty varied numbers.
std::string make_data_file() {
  std::string data = "\x92\xA0\xA1\xAB\xA8\xE6\xA0 \xA7\xAD\xA0\xE7\xA5\xAD\xA8\xA9 y = f(x)\r\n";
  data += "\xC9" + std::string(65, '\xCD') + "\xBB\r\n";
  data += "\xBA x = 0 .. 2.9\r\n";
  data += "\xBA" + std::string(65, '\xCD') + "\xBA\r\n";
  // The fifth text line is the row separator and the sixth closes the table; the four before them
  // are the heading, and the numbers must start right after these six.
  data += "\xBA" + std::string(65, '\xC4') + "\xBA\r\n";
  data += "\xC8" + std::string(65, '\xCD') + "\xBC\r\n";
  // Plain, negative and exponent spellings are mixed so that the read meets each form. The list
  // needs at least m * n entries, as the loop below indexes it without a check.
  const char* numbers[] = {"0",          "0.0998",     "0.1987",   "2.955e-1",  "0.3894",
                           "0.47943",    "-5.6464e-1", "0.644218", "0.7174",    "0.783327",
                           "8.4147e-01", "0.891207",   "0.932039", "0.963558",  "9.8545e-1",
                           "0.997495",   "0.999574",   "0.991665", "-0.973848", "0.9463",
                           "9.0930e-01", "0.863209",   "0.808496", "0.745705",  "0.675463",
                           "5.9847e-1",  "0.515501",   "0.42738",  "0.334988",  "239249e-6"};
  // With six columns, k = 5, 11, 17 and so on end a row with CR LF; a space follows the others.
  for (int k = 0; k < gridlet::m * gridlet::n; ++k)
    data += std::string(numbers[k]) + (k % gridlet::n == gridlet::n - 1 ? "\r\n" : " ");
  return data;
}

void file_ours(benchmark::State& state) {
  const std::string data = make_data_file();
  MemoryFile in("function.dat");
  MemoryFile out("function.txt");
  in.replace(data);
  for (auto _ : state) {
    // Both streams are the program's globals, reopened each pass, so the cost of opening is timed
    // too.
    fin.open(in.path().c_str());
    fout.open(out.path().c_str());
    float a[gridlet::m][gridlet::n] = {};
    gridlet::enter(a);
    gridlet::p(a);
    fout.close();
    benchmark::DoNotOptimize(a);
  }
  // Tested once after the loop, which keeps the check out of the timing.
  if (fin.io_error() || fout.io_error()) state.SkipWithError("the files were refused");
  // Throughput counts the bytes of the data file alone, not those written.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(data.size()));
}

}  // namespace

BENCHMARK(file_ours)->Name("file/ours");
