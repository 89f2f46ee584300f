// In-process cost of one saveset, without the file system: decoding and
// the text report of a saveset already in memory, output to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "output/console.h"
#include "report/text_report.h"
#include "sample_savesets.h"
#include "saveset/decode.h"
#include "saveset/input.h"

namespace {

void summarise(benchmark::State& state, std::size_t sample, bool verbose) {
  auto spec = bckinfo::testing::shippedSamples()[sample].spec;
  const auto bytes = bckinfo::testing::saveset(spec);
  const int null = open("/dev/null", O_WRONLY);
  bckinfo::output::Console console(null, null);
  bckinfo::saveset::Input input;
  bckinfo::saveset::Decoder decoder;
  for (auto _ : state) {
    input.openMemory(bytes);
    bckinfo::report::writeTextReport(console, "x.bck", decoder.decode(input), verbose);
  }
  console.out().flush();
  close(null);
}

void PlainSave(benchmark::State& state) { summarise(state, 0, false); }
void ImageSave(benchmark::State& state) { summarise(state, 1, false); }
void ImageSaveVerbose(benchmark::State& state) { summarise(state, 1, true); }
BENCHMARK(PlainSave);
BENCHMARK(ImageSave);
BENCHMARK(ImageSaveVerbose);

}  // namespace

BENCHMARK_MAIN();
