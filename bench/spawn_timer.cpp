// Times two commands run one after the other, alternately, REPS times each,
// and prints the median wall time of each in seconds and the median of the
// ratios A/B of the runs taken in pairs (the machine's speed drifts, and a
// pair run back to back sees the same speed); then the same three figures
// for the processor time (user and system, of every thread) of each:
//   bckinfo_bench_timer REPS [--evict LIST] -- COMMAND A... -- COMMAND B...
// An argument @FILE stands for the lines of FILE, one argument each. Both
// commands get /dev/null as standard input and standard output. With
// --evict, the page cache of every file named in LIST is dropped
// (posix_fadvise POSIX_FADV_DONTNEED) before each run, untimed: the runs
// then read from the disk. What the eviction left in the page cache
// (mincore) is printed as a seventh figure: the most bytes of those files
// found still there after any eviction, which should be none.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> expand(char** begin, char** end) {
  std::vector<std::string> args;
  for (char** a = begin; a != end; ++a) {
    if ((*a)[0] == '@') {
      std::ifstream list(*a + 1);
      for (std::string line; std::getline(list, line);) args.push_back(line);
    } else {
      args.push_back(*a);
    }
  }
  return args;
}

struct Times {
  double wall;
  double cpu;  // user + system
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

Times runOnce(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  auto stop = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return {std::chrono::duration<double>(stop - start).count(), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Drops the files' pages from the page cache; returns the bytes of them
// still there after.
long long evict(const std::vector<std::string>& files) {
  long long left = 0;
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> resident;
  for (const std::string& file : files) {
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) continue;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct stat status{};
    if (fstat(fd, &status) == 0 && status.st_size > 0) {
      const std::size_t size = static_cast<std::size_t>(status.st_size);
      void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
      if (map != MAP_FAILED) {
        resident.assign((size + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page), 0);
        if (mincore(map, size, resident.data()) == 0) {
          for (unsigned char r : resident) left += (r & 1) != 0 ? page : 0;
        }
        munmap(map, size);
      }
    }
    close(fd);
  }
  return left;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> evicted;
  int first = 2;  // the "--" before command A
  if (argc > 4 && std::strcmp(argv[2], "--evict") == 0) {
    char* list[] = {argv[3]};
    evicted = expand(list, list + 1);
    first = 4;
  }
  if (argc < first + 3 || std::strcmp(argv[first], "--") != 0) {
    std::fprintf(stderr, "usage: %s REPS [--evict LIST] -- A... -- B...\n", argv[0]);
    return 2;
  }
  int reps = std::atoi(argv[1]);
  char** second = std::find_if(argv + first + 1, argv + argc, [](char* a) { return std::strcmp(a, "--") == 0; });
  if (second == argv + argc) {
    std::fprintf(stderr, "%s: two commands needed\n", argv[0]);
    return 2;
  }
  std::vector<std::string> a = expand(argv + first + 1, second);
  std::vector<std::string> b = expand(second + 1, argv + argc);
  runOnce(a);  // warm the page cache and the loader for both
  runOnce(b);
  std::vector<double> timesA, timesB, cpuA, cpuB;
  long long left = 0;
  for (int i = 0; i < reps; ++i) {
    if (!evicted.empty()) left = std::max(left, evict(evicted));
    const Times ta = runOnce(a);
    if (!evicted.empty()) left = std::max(left, evict(evicted));
    const Times tb = runOnce(b);
    timesA.push_back(ta.wall);
    timesB.push_back(tb.wall);
    cpuA.push_back(ta.cpu);
    cpuB.push_back(tb.cpu);
  }
  std::vector<double> ratios, cpuRatios;
  for (std::size_t i = 0; i < timesA.size(); ++i) {
    ratios.push_back(timesA[i] / timesB[i]);
    cpuRatios.push_back(cpuA[i] / std::max(cpuB[i], 1e-6));
  }
  std::printf("%.9f %.9f %.4f %.9f %.9f %.4f %lld\n", median(timesA), median(timesB), median(ratios), median(cpuA),
              median(cpuB), median(cpuRatios), left);
  return 0;
}
