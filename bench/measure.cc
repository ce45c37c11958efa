// SPDX-License-Identifier: MIT
// korvel-measure: runs a program and reports what it cost.
//
//   korvel-measure PROGRAM ARGS...        one run, in the current directory
//   korvel-measure --floor N PROGRAM...   N runs of a program that does
//                                         nothing: the cost of one start
//
// One line of "key=value" fields: wall seconds, the program's own CPU
// seconds (its children excluded), its children's CPU seconds, the number
// of processes the program started, and its own peak memory in KBytes.
// The processes are counted in a PID namespace of the run's own, where
// process ids are handed out from 1 in turn: the id of one process made
// after the run tells how many the run made. Without the right to make a
// namespace (not root) the system's fork counter stands in, which counts
// what the rest of the machine starts too; "counted=system" says so.
// Standard input is /dev/null, standard output goes to measure.out.
#include <fcntl.h>
#include <sched.h>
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

// The run inside a PID namespace: this process is its first (1), starts
// the program (2), and once it has ended, after its times were read from
// outside, starts one more process, whose id tells how many were made.
// Its first line to `report` is the program's id as the parent sees it;
// its second the number of processes the program started.
[[noreturn]] void NamespaceInit(char** argv, int report, int go_on) {
  pid_t program = fork();
  if (program == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open("measure.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    execvp(argv[0], argv);
    _exit(127);
  }
  siginfo_t info;
  waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOWAIT);
  char ready = 0;
  if (write(report, "\n", 1) != 1 || read(go_on, &ready, 1) != 1) _exit(1);
  waitpid(program, nullptr, 0);
  pid_t last = fork();
  if (last == 0) _exit(0);
  waitpid(last, nullptr, 0);
  std::string count = std::to_string(last - 3) + "\n";  // not 1, 2 nor the last
  if (write(report, count.data(), count.size()) < 0) _exit(1);
  _exit(0);
}

// The id, as seen from here, of the one child of `parent`.
pid_t OnlyChild(pid_t parent) {
  for (int tries = 0; tries < 1000; ++tries) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    pid_t child = 0;
    if (children >> child && child > 0) return child;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--floor") == 0) {
    int runs = std::atoi(argv[2]);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
      pid_t pid = Start(argv + 3, "/dev/null");
      if (pid < 0) return 1;
      waitpid(pid, nullptr, 0);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("floor_ms=%.3f\n", 1000 * seconds / runs);
    return 0;
  }
  if (argc < 2) {
    std::fputs("usage: korvel-measure [--floor N] PROGRAM ARGS...\n", stderr);
    return 2;
  }
  long forks_before = ForksSoFar();
  auto start = std::chrono::steady_clock::now();
  int report[2], go_on[2];
  if (pipe(report) != 0 || pipe(go_on) != 0) return 1;
  pid_t init = -1, pid = -1;
  alignas(16) static char stack[1 << 16];
  struct Init {
    char** argv;
    int report, go_on;
  } init_args{argv + 1, report[1], go_on[0]};
  init = clone(
      [](void* arg) -> int {
        auto* a = static_cast<Init*>(arg);
        NamespaceInit(a->argv, a->report, a->go_on);
      },
      stack + sizeof stack, CLONE_NEWPID | SIGCHLD, &init_args);
  const bool counted = init > 0;
  pid = counted ? OnlyChild(init) : Start(argv + 1, "measure.out");
  if (pid < 0) return 1;
  long peak = 0;
  siginfo_t info;
  if (counted) fcntl(report[0], F_SETFL, O_NONBLOCK);
  for (;;) {
    std::memset(&info, 0, sizeof info);
    // Ended but not yet reaped: its /proc entry still holds its times. In
    // the namespace its parent says so.
    char ended = 0;
    if (counted ? read(report[0], &ended, 1) == 1
                : waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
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
  long forks = 0;
  if (counted) {
    char line[32] = {};
    fcntl(report[0], F_SETFL, 0);
    if (write(go_on[1], "g", 1) != 1) return 1;
    ssize_t n = read(report[0], line, sizeof line - 1);
    forks = n > 0 ? std::atol(line) : -1;
    waitpid(init, nullptr, 0);
  } else {
    waitpid(pid, nullptr, 0);
    forks = ForksSoFar() - forks_before - 1;
  }
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf("wall_s=%.4f own_cpu_s=%.2f children_cpu_s=%.2f children=%ld peak_kb=%ld%s\n", wall,
              (ticks[0] + ticks[1]) / hz, (ticks[2] + ticks[3]) / hz, forks, peak,
              counted ? "" : " counted=system");
  return 0;
}
