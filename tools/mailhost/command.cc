// SPDX-License-Identifier: MIT
#include "mailhost/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "mailhost/files.h"

namespace korvel::tools::mailhost {
namespace {

// The end of standard error kept for a complaint, and what is shown of it.
constexpr std::size_t kErrorsKept = 4096;

// Line ends at the tail go first, so that a complaint ending in one does not come out empty:
// "a\nb\r\n" gives "b".
std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::size_t start = text.find_last_of('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace

// One poll loop feeds the input, drains both outputs and watches for the child's end, because a
// child may stop reading until its output has been taken. A run that could not be started returns
// with `ran` false and the reason in `errors`, which CommandProblem turns into a sentence.
CommandResult RunCommand(const std::vector<std::string>& command, const std::string& input,
                         int seconds, const std::function<void(std::string_view)>& line) {
  CommandResult result;
  if (command.empty()) {
    result.errors = "no command";
    return result;
  }
  int feed[2], out[2], err[2];
  // Close-on-exec leaves the program just the copies dup2 makes on 0, 1 and 2. If it kept the
  // write end of its own input, it would wait for an end of file that cannot come.
  if (pipe2(feed, O_CLOEXEC) != 0) return result.errors = std::strerror(errno), result;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(feed[0]), close(feed[1]);
    return result.errors = std::strerror(errno), result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(feed[0]), close(feed[1]), close(out[0]), close(out[1]);
    return result.errors = std::strerror(errno), result;
  }
  std::vector<char*> arguments;
  for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, killed whole when it hangs
    dup2(feed[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execvp(arguments[0], arguments.data());
    // _exit leaves alone the buffers and exit handlers that fork copied from the parent.
    // CommandProblem reads 127 as a program that cannot be run.
    _exit(127);
  }
  Descriptor to_it(feed[1]), from_it(out[0]), its_errors(err[0]);
  // The child's ends must be closed here, or reading its output would not reach end of file while
  // this process held the write ends.
  close(feed[0]), close(out[1]), close(err[1]);
  if (child < 0) return result.errors = std::strerror(errno), result;
  // Set on both sides of the fork, so that the group exists whichever process runs first and
  // kill(-child) finds it.
  setpgid(child, child);
  result.ran = true;
  // A blocking write of a long input could stall here while the child stalls on a full output
  // pipe.
  fcntl(to_it.fd(), F_SETFL, O_NONBLOCK);
  if (input.empty()) to_it = Descriptor();
  Descriptor exited(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  std::string pending, errors;
  std::size_t written = 0;
  char buffer[65536];
  int status = 0;
  bool ended = false;
  // Until it has ended and both of its outputs are closed.
  while (!ended || from_it.is_open() || its_errors.is_open()) {
    long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result.timed_out = true;
      break;
    }
    pollfd waits[4];
    nfds_t count = 0;
    int out_at = -1, err_at = -1, in_at = -1;
    if (from_it.is_open()) out_at = count, waits[count++] = {from_it.fd(), POLLIN, 0};
    if (its_errors.is_open()) err_at = count, waits[count++] = {its_errors.fd(), POLLIN, 0};
    if (to_it.is_open()) in_at = count, waits[count++] = {to_it.fd(), POLLOUT, 0};
    if (!ended && exited.is_open()) waits[count++] = {exited.fd(), POLLIN, 0};
    // With no descriptor for the child's end the wait is cut to 10 ms, so that waitpid is asked
    // often: 25000 ms left give a wait of 10, else of 25000.
    int wait_ms = static_cast<int>(std::min<long long>(left, exited.is_open() ? INT_MAX : 10));
    if (poll(waits, count, wait_ms) < 0 && errno != EINTR) break;
    if (out_at >= 0 && (waits[out_at].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = read(from_it.fd(), buffer, sizeof buffer);
      if (got <= 0) {
        from_it = Descriptor();
      } else {
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        // After "one\ntwo" the row "one" is given and "two" stays in `pending` for the next read.
        // A row points into `pending`, so it holds only during the call.
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
             start = end + 1) {
          std::string_view row(pending.data() + start, end - start);
          if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
          line(row);
        }
        pending.erase(0, start);
      }
    }
    if (err_at >= 0 && (waits[err_at].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = read(its_errors.fd(), buffer, sizeof buffer);
      if (got <= 0) {
        its_errors = Descriptor();
      } else {
        errors.append(buffer, static_cast<std::size_t>(got));
        if (errors.size() > kErrorsKept) errors.erase(0, errors.size() - kErrorsKept);
      }
    }
    if (in_at >= 0 && (waits[in_at].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t wrote = write(to_it.fd(), input.data() + written, input.size() - written);
      if (wrote > 0) written += static_cast<std::size_t>(wrote);
      if (wrote < 0 && errno != EAGAIN && errno != EINTR) to_it = Descriptor();
      if (written == input.size()) to_it = Descriptor();
    }
    // The child may end before its output is drained, or while a process it started still holds
    // the pipes, so its end alone does not stop the loop.
    if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
  }
  if (result.timed_out || !ended) {
    // Its whole group, and whatever it left holding its output.
    kill(-child, SIGKILL);
    // A child already reaped is not signalled by its own number, which the system may have given
    // to another process.
    if (!ended) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    result.timed_out = true;
    result.errors = LastLine(errors);
    return result;
  }
  if (!pending.empty()) line(pending);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.errors = LastLine(errors);
  return result;
}

std::string CommandProblem(const std::vector<std::string>& command, const CommandResult& result,
                           int seconds) {
  const std::string name = command.empty() ? "" : command[0];
  std::string why = result.errors.empty() ? "" : " (" + result.errors + ")";
  if (!result.ran) return name + ": cannot be run" + why;
  // Asked before the status: a run killed while its child still ran has status -1 and would
  // otherwise be told as ended by a signal.
  if (result.timed_out)
    return "no answer after " + std::to_string(seconds) + " s (" + name + ", killed)";
  if (result.status == 127) return name + ": cannot be run" + why;
  if (result.status < 0) return name + " was ended by a signal" + why;
  if (result.status != 0)
    return name + " exited with status " + std::to_string(result.status) + why;
  return "";
}

}  // namespace korvel::tools::mailhost
