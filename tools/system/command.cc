// SPDX-License-Identifier: MIT
#include "system/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "system/files.h"

namespace korvel::tools::system {
namespace {

// The lines of one of the command's outputs, each handed over once its
// line end has come. The search for a line end goes on where the last
// one stopped, so that a long line costs its length once.
class Lines {
 public:
  // `longest`: past it a line is an error (`cut` false) or is cut there,
  // the rest of it dropped (`cut` true).
  Lines(std::size_t longest, bool cut) : longest_(longest), cut_(cut) {}

  // False when a line passed `longest` and is not to be cut.
  bool Add(const char* data, std::size_t size, const std::function<void(std::string_view)>& line) {
    pending_.append(data, size);
    std::size_t start = 0;
    for (;;) {
      std::size_t end = pending_.find('\n', std::max(start, searched_));
      if (end == std::string::npos) break;
      Give(std::string_view(pending_).substr(start, end - start), line);
      dropping_ = false;
      start = end + 1;
      searched_ = start;
    }
    pending_.erase(0, start);
    searched_ = pending_.size();
    if (pending_.size() <= longest_) return true;
    if (!cut_) return false;
    Give(std::string_view(pending_).substr(0, longest_), line);
    dropping_ = true;
    pending_.clear();
    searched_ = 0;
    return true;
  }

  // The last line, given without a line end.
  void Finish(const std::function<void(std::string_view)>& line) {
    if (!pending_.empty()) Give(pending_, line);
    pending_.clear();
  }

 private:
  void Give(std::string_view row, const std::function<void(std::string_view)>& line) {
    if (dropping_) return;
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    line(row);
  }

  std::size_t longest_;
  bool cut_;
  std::string pending_;
  std::size_t searched_ = 0;
  bool dropping_ = false;  // the rest of a line already cut
};

// A descriptor that becomes readable when `child` ends, or -1 where the
// system has none.
int ExitDescriptor(pid_t child) { return static_cast<int>(syscall(SYS_pidfd_open, child, 0)); }

bool Pipe(int ends[2], CommandResult& result) {
  if (pipe2(ends, O_CLOEXEC) == 0) return true;
  result.errors = std::strerror(errno);
  return false;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& command, const std::string& input,
                         int seconds, const std::function<void(std::string_view)>& line) {
  return RunCommand(command, input, seconds, CommandOutput{line, nullptr});
}

CommandResult RunCommand(const std::vector<std::string>& command, const std::string& input,
                         int seconds, const CommandOutput& output) {
  CommandResult result;
  if (command.empty()) {
    result.errors = "no command";
    return result;
  }
  int feed[2], out[2] = {-1, -1}, err[2];
  if (!Pipe(feed, result)) return result;
  Descriptor unread_end(feed[0]), to_it(feed[1]);
  if (output.line && !Pipe(out, result)) return result;
  Descriptor from_it(out[0]), out_end(out[1]);
  if (!Pipe(err, result)) return result;
  Descriptor its_errors(err[0]), err_end(err[1]);
  std::vector<char*> arguments;
  for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, killed whole when it hangs
    dup2(feed[0], 0);
    dup2(output.line ? out[1] : err[1], 1);
    dup2(err[1], 2);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  out_end = Descriptor();
  err_end = Descriptor();
  if (child < 0) {
    result.errors = std::strerror(errno);
    return result;
  }
  setpgid(child, child);
  result.ran = true;
  // The read end stays open here too: what is left in the pipe when the
  // command has ended is what it did not read, and a command that never
  // reads cannot make a write fail.
  fcntl(to_it.fd(), F_SETFL, O_NONBLOCK);
  if (input.empty()) to_it = Descriptor(), unread_end = Descriptor();
  Descriptor exited(ExitDescriptor(child));
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  Lines lines(kLongestLine, false), error_lines(kLongestErrorLine, true);
  auto error_line = [&](std::string_view row) {
    result.errors = std::string(row);
    if (output.error_line) output.error_line(row);
  };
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
    if (to_it.is_open() && !ended) in_at = count, waits[count++] = {to_it.fd(), POLLOUT, 0};
    if (!ended && exited.is_open()) waits[count++] = {exited.fd(), POLLIN, 0};
    // Without a descriptor for the child's end, look at it every 10 ms.
    int wait_ms = static_cast<int>(std::min<long long>(left, exited.is_open() ? INT_MAX : 10));
    if (poll(waits, count, wait_ms) < 0 && errno != EINTR) break;
    if (out_at >= 0 && (waits[out_at].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = read(from_it.fd(), buffer, sizeof buffer);
      if (got <= 0 && !(got < 0 && errno == EINTR)) {
        from_it = Descriptor();
      } else if (got > 0 && !lines.Add(buffer, static_cast<std::size_t>(got), output.line)) {
        result.overlong = true;
        break;
      }
    }
    if (err_at >= 0 && (waits[err_at].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = read(its_errors.fd(), buffer, sizeof buffer);
      if (got <= 0 && !(got < 0 && errno == EINTR)) {
        its_errors = Descriptor();
      } else if (got > 0) {
        error_lines.Add(buffer, static_cast<std::size_t>(got), error_line);
      }
    }
    if (in_at >= 0 && (waits[in_at].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t wrote = write(to_it.fd(), input.data() + written, input.size() - written);
      if (wrote > 0) written += static_cast<std::size_t>(wrote);
      if (wrote < 0 && errno != EAGAIN && errno != EINTR) to_it = Descriptor();
      if (written == input.size()) to_it = Descriptor();
    }
    if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
  }
  if (result.timed_out || result.overlong || !ended) {
    // Its whole group, and whatever it left holding its output.
    kill(-child, SIGKILL);
    if (!ended) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (!result.overlong) result.timed_out = true;
    error_lines.Finish(error_line);
    return result;
  }
  if (output.line) lines.Finish(output.line);
  error_lines.Finish(error_line);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (!input.empty()) {
    int left_in_pipe = 0;
    if (!unread_end.is_open() || ioctl(unread_end.fd(), FIONREAD, &left_in_pipe) != 0) {
      left_in_pipe = 0;
    }
    result.input_read = written - std::min<std::size_t>(written, left_in_pipe);
    result.read_all = result.input_read == input.size();
  }
  return result;
}

std::string CommandProblem(const std::vector<std::string>& command, const CommandResult& result,
                           int seconds) {
  const std::string name = command.empty() ? "" : command[0];
  std::string why = result.errors.empty() ? "" : " (" + result.errors + ")";
  if (!result.ran) return name + ": cannot be run" + why;
  if (result.timed_out) {
    return "no answer after " + std::to_string(seconds) + " s (" + name + ", killed)";
  }
  if (result.overlong) {
    return name + " gave a line of more than " + std::to_string(kLongestLine >> 20) +
           " MiB, no answer (killed)";
  }
  if (result.status == 127) return name + ": cannot be run" + why;
  if (result.status < 0) return name + " was ended by a signal" + why;
  if (result.status != 0) {
    return name + " exited with status " + std::to_string(result.status) + why;
  }
  if (!result.read_all) {
    return std::string(result.input_read == 0 ? "it read nothing"
                                              : "it did not read the whole message") +
           " (" + name + " exited 0)";
  }
  return "";
}

}  // namespace korvel::tools::system
