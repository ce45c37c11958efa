// SPDX-License-Identifier: MIT
// Micro-benchmarks of the per-row costs: ReadLine against a plain buffered
// read of the same file, ParseNumber, and the lookup of cut names in a
// user directory of 100,000 entries, held in memory and read line by line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system.h"
#include "postoffice/user_directory.h"
#include "text/numbers.h"
#include "text/test_support.h"

namespace korvel {
namespace {

// A working directory of its own for the benchmarks' files.
struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/korvel-bench-XXXXXX";
    directory = mkdtemp(pattern);
    if (chdir(directory.c_str()) != 0) std::abort();
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
  std::string directory;
};

Scratch& Here() {
  static Scratch scratch;
  return scratch;
}

std::string Listing(int rows) {
  std::string text;
  for (int i = 0; i < rows; ++i) {
    char row[96];
    std::snprintf(row, sizeof row, "%-20.20s %8d %15d %14d %10d\r\n",
                  ("Merriman, Pat " + std::to_string(i)).c_str(), i % 50, i * 37, i * 3, i * 40);
    text += row;
  }
  return text;
}

void Write(const std::string& name, const std::string& text) {
  Here();
  std::ofstream(name, std::ios::binary) << text;
}

void BM_ReadLine(benchmark::State& state) {
  Write("LISTING.TMP", Listing(100000));
  std::unique_ptr<FileSystem> disk = MakeSystemFileSystem();
  for (auto _ : state) {
    Channels files(*disk);
    files.OpenRead("LISTING.TMP", 1);
    std::size_t bytes = 0;
    std::string line;  // as the listing loops read
    while (!files.AtEnd(1)) {
      files.ReadLine(1, line);
      bytes += line.size();
    }
    files.CloseChannel(1);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond);

// The floor: the same file read through stdio, a line at a time.
void BM_PlainRead(benchmark::State& state) {
  Write("LISTING.TMP", Listing(100000));
  for (auto _ : state) {
    FILE* file = std::fopen("LISTING.TMP", "rb");
    char line[40000];
    std::size_t bytes = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) bytes += std::strlen(line);
    std::fclose(file);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_ParseNumber(benchmark::State& state) {
  const std::string texts[] = {"   2450000", "        17", "1 234", "&HFFFF", "12.5", "Subtotal"};
  for (auto _ : state) {
    double sum = 0;
    for (const std::string& text : texts) sum += ParseNumber(text);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_ParseNumber);

std::string Numbered(int i) {
  std::string digits = std::to_string(i);
  return "User " + std::string(8 - digits.size(), '0') + digits;
}

std::string Directory(int users) {
  std::string names = "EXPORT 5.0  Directory of post office BENCH-PO\r\n\r\n";
  for (int i = 0; i < users; ++i) {
    names += "Name: " + Numbered(i) + ", Bartholomew-Castellan\r\nAddr: BENCH-PO\r\n\r\n";
  }
  return names;
}

// Cut names from all over the directory, the last ones the worst case for
// a reading from the first line.
template <class Lookup>
void LookUpCutNames(benchmark::State& state, Lookup&& lookup) {
  TestRun run;
  run.fake.files.Put("NAMES.TMP", Directory(100000));
  std::size_t i = 0;
  for (auto _ : state) {
    std::string cut =
        (Numbered(99999 - static_cast<int>(i % 1000)) + ", Bartholomew").substr(0, 20);
    benchmark::DoNotOptimize(lookup(run.rt, cut));
    ++i;
  }
}

// As a check looks names up: the directory taken once, before its lookups.
void BM_UserDirectoryResolve(benchmark::State& state) {
  UserDirectory directory;
  bool refreshed = false;
  LookUpCutNames(state, [&](Runtime& rt, const std::string& cut) {
    if (!refreshed) directory.Refresh(rt), refreshed = true;
    return directory.Resolve(rt, cut);
  });
}
BENCHMARK(BM_UserDirectoryResolve)->Unit(benchmark::kMicrosecond);

void BM_ResolveFullNameLineByLine(benchmark::State& state) {
  LookUpCutNames(state,
                 [](Runtime& rt, const std::string& cut) { return ResolveFullName(rt, cut); });
}
BENCHMARK(BM_ResolveFullNameLineByLine)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
