// bckinfo's own reading and nothing else: each file named is opened and
// given its first read as bckinfo opens a saveset, then closed; nothing is
// parsed or printed. The benchmark shows its time beside head's, so that
// the part of bckinfo's time spent in the kernel can be told from its own.
//   bckinfo_bench_floor FILE...
#include "saveset/input.h"

int main(int argc, char* argv[]) {
  bckinfo::saveset::Input input;
  for (int i = 1; i < argc; ++i) {
    if (input.open(argv[i]) == 0) {
      input.close();
    }
  }
  return 0;
}
