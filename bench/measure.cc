// korvel-measure: runs a program and reports what it cost.
//
//   korvel-measure PROGRAM ARGS...        one run, in the current directory
//   korvel-measure --floor N PROGRAM...   N runs of a program that does
//                                         nothing: the cost of one start
//
// One line of "key=value" fields: wall seconds, the program's own CPU
// seconds (its children excluded), its children's CPU seconds, the number
// of processes started while it ran (from the system's fork counter, so a
// busy machine adds to it), and its own peak memory in KBytes. Standard
// input is /dev/null, standard output goes to measure.out.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

long ForksSoFar() {
  std::ifstream stat("/proc/stat");
  for (std::string key; stat >> key;) {
    if (key == "processes") {
      long count = 0;
      stat >> count;
      return count;
    }
    stat.ignore(1 << 20, '\n');
  }
  return 0;
}

// utime, stime, cutime, cstime of a process, in clock ticks.
bool Times(pid_t pid, long long (&ticks)[4]) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 13; ++i) fields >> field;  // state .. cmajflt
  return static_cast<bool>(fields >> ticks[0] >> ticks[1] >> ticks[2] >> ticks[3]);
}

long PeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

pid_t Start(char** argv, const char* output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--floor") == 0) {
    int runs = std::atoi(argv[2]);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
      pid_t pid = Start(argv + 3, "/dev/null");
      if (pid < 0) return 1;
      waitpid(pid, nullptr, 0);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("floor_ms=%.3f\n", 1000 * seconds / runs);
    return 0;
  }
  if (argc < 2) {
    std::fputs("usage: korvel-measure [--floor N] PROGRAM ARGS...\n", stderr);
    return 2;
  }
  long forks_before = ForksSoFar();
  auto start = std::chrono::steady_clock::now();
  pid_t pid = Start(argv + 1, "measure.out");
  if (pid < 0) return 1;
  long peak = 0;
  siginfo_t info;
  for (;;) {
    std::memset(&info, 0, sizeof info);
    // Ended but not yet reaped: its /proc entry still holds its times.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      break;
    }
    long now = PeakKb(pid);
    if (now > peak) peak = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long long ticks[4] = {0, 0, 0, 0};
  Times(pid, ticks);
  waitpid(pid, nullptr, 0);
  long forks = ForksSoFar() - forks_before - 1;
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf("wall_s=%.2f own_cpu_s=%.2f children_cpu_s=%.2f children=%ld peak_kb=%ld\n", wall,
              (ticks[0] + ticks[1]) / hz, (ticks[2] + ticks[3]) / hz, forks, peak);
  return 0;
}
