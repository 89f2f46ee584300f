// In-process cost of one saveset, without the file system: the reader and
// both reports on a saveset already in memory, output to /dev/null.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "cli/driver.h"
#include "cli/modes.h"
#include "sample_savesets.h"
#include "saveset/input.h"

namespace {

void summarise(benchmark::State& state, std::size_t sample, int verbose) {
  auto spec = bckinfo::testing::shippedSamples()[sample].spec;
  const auto bytes = bckinfo::testing::saveset(spec);
  bckinfo::cli::verboseMode = verbose;
  for (auto _ : state) {
    bckinfo::saveset::SavesetStream stream;
    bckinfo::saveset::openMemorySaveset(stream, bytes);
    bckinfo::cli::summariseSaveset(stream);
  }
  bckinfo::cli::verboseMode = 0;
}

void PlainSave(benchmark::State& state) { summarise(state, 0, 0); }
void ImageSave(benchmark::State& state) { summarise(state, 1, 0); }
void ImageSaveVerbose(benchmark::State& state) { summarise(state, 1, 1); }
BENCHMARK(PlainSave);
BENCHMARK(ImageSave);
BENCHMARK(ImageSaveVerbose);

}  // namespace

int main(int argc, char** argv) {
  // The reports go to /dev/null; the benchmark's table to the real output.
  const int realOutput = dup(STDOUT_FILENO);
  if (realOutput < 0 || std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  std::ofstream table("/dev/fd/" + std::to_string(realOutput));
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&table);
  reporter.SetErrorStream(&table);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
