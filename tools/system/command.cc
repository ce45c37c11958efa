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
      // A line past `longest` that came whole in one read is one too.
      if (end - start > longest_ && !cut_) return false;
      Give(std::string_view(pending_).substr(start, std::min(end - start, longest_)), line);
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

// One run of a command: its pipes, its process, and what it has given so
// far, in `result`.
class Running {
 public:
  Running(const std::string& input, const CommandOutput& output, CommandResult& result)
      : input_(input), output_(output), result_(result) {
    error_line_ = [this](std::string_view row) {
      result_.errors = std::string(row);
      if (output_.error_line) output_.error_line(row);
    };
  }

  // The pipes and the process: false, with why in the result, when the
  // command could not be started.
  bool Start(const std::vector<std::string>& command) {
    int feed[2], out[2] = {-1, -1}, err[2];
    if (!Pipe(feed, result_)) return false;
    unread_end_ = Descriptor(feed[0]);
    to_it_ = Descriptor(feed[1]);
    if (output_.line && !Pipe(out, result_)) return false;
    from_it_ = Descriptor(out[0]);
    Descriptor out_end(out[1]);
    if (!Pipe(err, result_)) return false;
    its_errors_ = Descriptor(err[0]);
    Descriptor err_end(err[1]);
    std::vector<char*> arguments;
    for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    child_ = fork();
    if (child_ == 0) {
      setpgid(0, 0);  // a group of its own, killed whole when it hangs
      dup2(feed[0], 0);
      dup2(output_.line ? out[1] : err[1], 1);
      dup2(err[1], 2);
      execvp(arguments[0], arguments.data());
      _exit(127);
    }
    if (child_ < 0) {
      result_.errors = std::strerror(errno);
      return false;
    }
    setpgid(child_, child_);
    result_.ran = true;
    // The read end stays open here too: what is left in the pipe when the
    // command has ended is what it did not read, and a command that never
    // reads cannot make a write fail.
    fcntl(to_it_.fd(), F_SETFL, O_NONBLOCK);
    if (input_.empty()) to_it_ = Descriptor(), unread_end_ = Descriptor();
    exited_ = Descriptor(ExitDescriptor(child_));
    return true;
  }

  // Feeds and reads the command until it has ended and closed both its
  // outputs, or its time or a line's room has run out.
  void Pump(int seconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!ended_ || from_it_.is_open() || its_errors_.is_open()) {
      long long left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        result_.timed_out = true;
        return;
      }
      if (!Round(left)) return;
    }
  }

  // Its end: a command that did not end within its time, or gave too long
  // a line, is killed; one that ended has its status and what it read.
  void Finish() {
    if (result_.timed_out || result_.overlong || !ended_) {
      Kill();
      error_lines_.Finish(error_line_);
      return;
    }
    if (output_.line) lines_.Finish(output_.line);
    error_lines_.Finish(error_line_);
    if (WIFEXITED(status_)) result_.status = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result_.signal = WTERMSIG(status_);
    if (!input_.empty()) {
      int left_in_pipe = 0;
      if (!unread_end_.is_open() || ioctl(unread_end_.fd(), FIONREAD, &left_in_pipe) != 0) {
        left_in_pipe = 0;
      }
      result_.input_read = written_ - std::min<std::size_t>(written_, left_in_pipe);
      result_.read_all = result_.input_read == input_.size();
    }
  }

 private:
  // One wait of at most `left` ms for any of the outputs, the input or
  // the command's end, and what came of it: false to stop.
  bool Round(long long left) {
    pollfd waits[4];
    nfds_t count = 0;
    int out_at = -1, err_at = -1, in_at = -1;
    if (from_it_.is_open()) out_at = count, waits[count++] = {from_it_.fd(), POLLIN, 0};
    if (its_errors_.is_open()) err_at = count, waits[count++] = {its_errors_.fd(), POLLIN, 0};
    if (to_it_.is_open() && !ended_) in_at = count, waits[count++] = {to_it_.fd(), POLLOUT, 0};
    if (!ended_ && exited_.is_open()) waits[count++] = {exited_.fd(), POLLIN, 0};
    // Without a descriptor for the child's end, look at it every 10 ms.
    int wait_ms = static_cast<int>(std::min<long long>(left, exited_.is_open() ? INT_MAX : 10));
    if (poll(waits, count, wait_ms) < 0 && errno != EINTR) return false;
    constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
    if (out_at >= 0 && (waits[out_at].revents & kReadable) && !ReadOutput()) return false;
    if (err_at >= 0 && (waits[err_at].revents & kReadable)) ReadErrors();
    if (in_at >= 0 && (waits[in_at].revents & (POLLOUT | POLLERR | POLLHUP))) Feed();
    if (!ended_ && waitpid(child_, &status_, WNOHANG) == child_) ended_ = true;
    return true;
  }

  // False when the command gave a line longer than it may.
  bool ReadOutput() {
    ssize_t got = read(from_it_.fd(), buffer_, sizeof buffer_);
    if (got <= 0 && !(got < 0 && errno == EINTR)) {
      from_it_ = Descriptor();
    } else if (got > 0 && !lines_.Add(buffer_, static_cast<std::size_t>(got), output_.line)) {
      result_.overlong = true;
      return false;
    }
    return true;
  }

  void ReadErrors() {
    ssize_t got = read(its_errors_.fd(), buffer_, sizeof buffer_);
    if (got <= 0 && !(got < 0 && errno == EINTR)) {
      its_errors_ = Descriptor();
    } else if (got > 0) {
      error_lines_.Add(buffer_, static_cast<std::size_t>(got), error_line_);
    }
  }

  void Feed() {
    ssize_t wrote = write(to_it_.fd(), input_.data() + written_, input_.size() - written_);
    if (wrote > 0) written_ += static_cast<std::size_t>(wrote);
    if (wrote < 0 && errno != EAGAIN && errno != EINTR) to_it_ = Descriptor();
    if (written_ == input_.size()) to_it_ = Descriptor();
  }

  // Its whole group, and whatever it left holding its output.
  void Kill() {
    kill(-child_, SIGKILL);
    if (!ended_) {
      kill(child_, SIGKILL);
      while (waitpid(child_, &status_, 0) < 0 && errno == EINTR) {
      }
    }
    if (!result_.overlong) result_.timed_out = true;
  }

  const std::string& input_;
  const CommandOutput& output_;
  CommandResult& result_;
  std::function<void(std::string_view)> error_line_;
  Descriptor unread_end_, to_it_, from_it_, its_errors_, exited_;
  pid_t child_ = -1;
  Lines lines_{kLongestLine, false}, error_lines_{kLongestErrorLine, true};
  std::size_t written_ = 0;
  int status_ = 0;
  bool ended_ = false;
  char buffer_[65536];
};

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
  Running running(input, output, result);
  if (running.Start(command)) {
    running.Pump(seconds);
    running.Finish();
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
