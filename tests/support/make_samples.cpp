// Writes the shipped sample savesets into a folder:
//   bckinfo_make_samples DIR
#include <cstdio>
#include <string>

#include "sample_savesets.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  for (const auto& sample : bckinfo::testing::shippedSamples()) {
    const std::string path = std::string(argv[1]) + "/" + sample.fileName;
    const auto bytes = bckinfo::testing::saveset(sample.spec);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
