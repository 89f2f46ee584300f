// bckinfo's own reading and nothing else: each file named is opened and
// given its first read as bckinfo opens a saveset, then closed; nothing is
// parsed or printed. The benchmark shows its time beside head's, so that
// the part of bckinfo's time spent in the kernel can be told from its own.
//   bckinfo_bench_floor [-s] [-t THREADS] FILE...
// With THREADS, that many threads share the files, taking the next one in
// turn: the fastest the pool that reads ahead could read them. With -s,
// each file is first looked at with stat(), as the pool must before it
// opens one ahead of its turn (a FIFO or a device is opened at its turn).
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "saveset/input.h"

int main(int argc, char* argv[]) {
  int first = 1;
  unsigned threads = 1;
  bool statFirst = false;
  if (argc > first && std::strcmp(argv[first], "-s") == 0) {
    statFirst = true;
    ++first;
  }
  if (argc > first + 1 && std::strcmp(argv[first], "-t") == 0) {
    threads = static_cast<unsigned>(std::atoi(argv[first + 1]));
    first += 2;
  }
  std::atomic<int> next{first};
  // One thread opens as the run does; several, as the workers do.
  auto readAll = [&] {
    bckinfo::saveset::Input input;
    for (int i; (i = next.fetch_add(1)) < argc;) {
      if (statFirst && bckinfo::platform::statusOf(argv[i]).kind != bckinfo::platform::FileKind::Regular) continue;
      if ((threads <= 1 ? input.open(argv[i]) : input.openRegularFile(argv[i])) == 0) {
        input.close();
      }
    }
  };
  if (threads <= 1) {
    readAll();
    return 0;
  }
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(readAll);
  for (std::thread& t : pool) t.join();
  return 0;
}
