// SPDX-License-Identifier: MIT
// Number read and number text per value, side by side with the standard
// library's conversions, over the same 10,000 numbers for every case. The
// read is the program's own, through the data file's stream.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gridlet/enter.h"
#include "gridlet/number_text.h"
#include "gridlet/streams.h"
#include "tests/support/memory_file.h"

namespace {

constexpr std::size_t kCount = 10000;
constexpr std::uint32_t kSeed = 20240607;
constexpr std::size_t kTextRoom = 32;

// Values a data file may hold: any finite float, everyday decimals with a
// few digits, and whole numbers.
std::vector<float> make_values() {
  std::mt19937 gen(kSeed);
  std::vector<float> values;
  values.reserve(kCount);
  while (values.size() < kCount) {
    const std::uint32_t r = gen();
    float v = 0;
    switch (r % 3) {
      case 0: v = std::bit_cast<float>(static_cast<std::uint32_t>(gen())); break;
      case 1: v = static_cast<float>(static_cast<int>(gen() % 2000001) - 1000000) / 100.0f; break;
      default: v = static_cast<float>(gen() % 100000); break;
    }
    if (std::isfinite(v)) values.push_back(v);
  }
  return values;
}

// The values as a data file would hold them: up to nine significant
// digits, some plain, some with an exponent.
std::vector<std::string> make_texts(const std::vector<float>& values) {
  std::mt19937 gen(kSeed + 1);
  std::vector<std::string> texts;
  texts.reserve(values.size());
  char buf[kTextRoom];
  for (const float v : values) {
    const int precision = 1 + static_cast<int>(gen() % 9);
    const char* format = gen() % 2 == 0 ? "%.*g" : "%.*e";
    std::snprintf(buf, sizeof buf, format, precision, static_cast<double>(v));
    texts.emplace_back(buf);
  }
  return texts;
}

const std::vector<float>& values() {
  static const std::vector<float> v = make_values();
  return v;
}

const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = make_texts(values());
  return t;
}

void count_items(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kCount));
}

// The texts as a data file holds them, five to a line with CR LF line
// ends, so that the reads meet CR bytes and the ends of the stream's buffer
// as the program's reads do.
std::string data_file_of(const std::vector<std::string>& texts) {
  constexpr std::size_t kPerLine = 5;
  std::string data;
  for (std::size_t i = 0; i < texts.size(); ++i)
    data += texts[i] + (i % kPerLine == kPerLine - 1 ? "\r\n" : " ");
  return data;
}

// The program's own read, fin >> cell, over a file held in memory: the
// stream's refills are timed with the numbers.
void read_ours(benchmark::State& state) {
  const support::MemoryFile file("numbers.dat");
  file.replace(data_file_of(texts()));
  gridlet::InStream in;
  bool all_stored = true;
  for (auto _ : state) {
    // Opening looks at the start of the file once, for its encoding: a
    // cost of the file, which file/ours times, not of each number.
    state.PauseTiming();
    in.open(file.path().c_str());
    state.ResumeTiming();
    for (std::size_t i = 0; i < kCount; ++i) {
      float cell = 0;
      in >> cell;
      benchmark::DoNotOptimize(cell);
    }
    state.PauseTiming();
    all_stored = all_stored && !in.fail();
    in.close();
    state.ResumeTiming();
  }
  if (!all_stored) state.SkipWithError("a number failed to read");
  count_items(state);
}

void read_strtof(benchmark::State& state) {
  const auto& in = texts();
  for (auto _ : state) {
    for (const std::string& t : in) {
      char* end = nullptr;
      benchmark::DoNotOptimize(std::strtof(t.c_str(), &end));
      benchmark::DoNotOptimize(end);
    }
  }
  count_items(state);
}

void read_from_chars(benchmark::State& state) {
  const auto& in = texts();
  for (auto _ : state) {
    for (const std::string& t : in) {
      float cell = 0;
      benchmark::DoNotOptimize(std::from_chars(t.data(), t.data() + t.size(), cell));
      benchmark::DoNotOptimize(cell);
    }
  }
  count_items(state);
}

void text_ours(benchmark::State& state) {
  const auto& in = values();
  char buf[kTextRoom];
  for (auto _ : state) {
    for (const float v : in) {
      benchmark::DoNotOptimize(gridlet::number_text(v, buf));
      benchmark::ClobberMemory();
    }
  }
  count_items(state);
}

void text_snprintf(benchmark::State& state) {
  const auto& in = values();
  char buf[kTextRoom];
  for (auto _ : state) {
    for (const float v : in) {
      benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.4e", static_cast<double>(v)));
      benchmark::ClobberMemory();
    }
  }
  count_items(state);
}

void text_to_chars(benchmark::State& state) {
  const auto& in = values();
  char buf[kTextRoom];
  for (auto _ : state) {
    for (const float v : in) {
      benchmark::DoNotOptimize(
          std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 4));
      benchmark::ClobberMemory();
    }
  }
  count_items(state);
}

}  // namespace

BENCHMARK(read_ours)->Name("read/ours");
BENCHMARK(read_strtof)->Name("read/strtof");
BENCHMARK(read_from_chars)->Name("read/from_chars");
BENCHMARK(text_ours)->Name("text/ours");
BENCHMARK(text_snprintf)->Name("text/snprintf");
BENCHMARK(text_to_chars)->Name("text/to_chars");
