// Writes the benchmark's savesets, made by the project's saveset builder:
//   bckinfo_bench_inputs DIR COUNT
// DIR/many/NNNNN.bck: COUNT savesets of one realistic 32,256-byte block
// each, plain and image saves in turn; DIR/small.bck (32 KiB) and
// DIR/huge.bck (the same bytes, then a hole up to 4 GiB).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sample_savesets.h"

namespace {

bool writeFile(const std::string& path, const bckinfo::testing::ByteVector& bytes, off_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            ftruncate(fd, size) == 0;
  if (fd >= 0) close(fd);
  if (!ok) std::perror(path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR COUNT\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  auto samples = bckinfo::testing::shippedSamples();
  std::vector<bckinfo::testing::ByteVector> blocks;
  for (auto& sample : samples) {
    sample.spec.fileSize = 32256;
    blocks.push_back(bckinfo::testing::saveset(sample.spec));
  }
  mkdir((dir + "/many").c_str(), 0755);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/many/%05d.bck", i);
    const auto& block = blocks[static_cast<std::size_t>(i) % blocks.size()];
    if (!writeFile(dir + name, block, static_cast<off_t>(block.size()))) return 1;
  }
  const auto& image = blocks[1];  // an image save: three records read
  if (!writeFile(dir + "/small.bck", image, 32768) ||
      !writeFile(dir + "/huge.bck", image, off_t{4} << 30)) {
    return 1;
  }
  return 0;
}
