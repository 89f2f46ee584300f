// bckinfo's own reading and nothing else: each file named is opened and
// given its first read as bckinfo opens a saveset, then closed; nothing is
// parsed or printed. The benchmark shows its time beside head's, so that
// the part of bckinfo's time spent in the kernel can be told from its own.
//   bckinfo_bench_floor [-t THREADS] FILE...
// With THREADS, that many threads share the files, taking the next one in
// turn: the fastest the pool that reads ahead could read them.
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
  if (argc > 2 && std::strcmp(argv[1], "-t") == 0) {
    threads = static_cast<unsigned>(std::atoi(argv[2]));
    first = 3;
  }
  std::atomic<int> next{first};
  // One thread opens as the run does; several, as the workers do.
  auto readAll = [&] {
    if (threads > 1) bckinfo::platform::ownDescriptorTable();  // as the workers do
    bckinfo::saveset::Input input;
    for (int i; (i = next.fetch_add(1)) < argc;) {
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
