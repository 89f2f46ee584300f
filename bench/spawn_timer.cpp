// Times two commands run one after the other, alternately, REPS times each,
// and prints the median wall time of each in seconds and the median of the
// ratios A/B of the runs taken in pairs (the machine's speed drifts, and a
// pair run back to back sees the same speed):
//   bckinfo_bench_timer REPS -- COMMAND A... -- COMMAND B...
// An argument @FILE stands for the lines of FILE, one argument each. Both
// commands get /dev/null as standard input and standard output.
#include <fcntl.h>
#include <spawn.h>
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

double runOnce(std::vector<std::string>& args) {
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
  waitpid(pid, &status, 0);
  auto stop = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double>(stop - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: %s REPS -- A... -- B...\n", argv[0]);
    return 2;
  }
  int reps = std::atoi(argv[1]);
  char** second = std::find_if(argv + 3, argv + argc, [](char* a) { return std::strcmp(a, "--") == 0; });
  if (second == argv + argc) {
    std::fprintf(stderr, "%s: two commands needed\n", argv[0]);
    return 2;
  }
  std::vector<std::string> a = expand(argv + 3, second);
  std::vector<std::string> b = expand(second + 1, argv + argc);
  runOnce(a);  // warm the page cache and the loader for both
  runOnce(b);
  std::vector<double> timesA, timesB;
  for (int i = 0; i < reps; ++i) {
    timesA.push_back(runOnce(a));
    timesB.push_back(runOnce(b));
  }
  std::vector<double> ratios;
  for (std::size_t i = 0; i < timesA.size(); ++i) ratios.push_back(timesA[i] / timesB[i]);
  std::printf("%.9f %.9f %.4f\n", median(timesA), median(timesB), median(ratios));
  return 0;
}
