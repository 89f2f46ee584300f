// The least any reader of these files must do: open each file named, read
// the first 2 KiB of it (what bckinfo reads), close it. Nothing is parsed
// or printed. The benchmark shows its time beside head's, so that the part
// of bckinfo's time spent in the kernel can be told from its own.
//   bckinfo_bench_floor FILE...
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
  static char buffer[2048];
  for (int i = 1; i < argc; ++i) {
    const int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (read(fd, buffer, sizeof buffer) < 0) return 1;
    close(fd);
  }
  return 0;
}
