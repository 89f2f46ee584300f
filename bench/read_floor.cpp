// bckinfo's own reading and nothing else: each file named is opened and
// given its first read as bckinfo opens a saveset, then closed; nothing is
// parsed or printed. The benchmark shows its time beside head's, so that
// the part of bckinfo's time spent in the kernel can be told from its own.
//   bckinfo_bench_floor FILE...
#include "saveset/input.h"

int main(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    bckinfo::saveset::SavesetStream stream;
    if (bckinfo::saveset::openSaveset(stream, argv[i])) {
      bckinfo::saveset::closeSaveset(stream);
    }
  }
  return 0;
}
