// SPDX-License-Identifier: MIT
#include "mailhost/delivery_command.h"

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

#include "mailhost/files.h"

namespace korvel::tools::mailhost {

// Splits a configured command line into words, fills in the user's details and runs the result
// with one message on its standard input. Splitting comes before filling in, so a login holding a
// blank stays inside one argument. Delivery then feeds a pipe and watches for the child's end
// within a time limit. Success needs both exit status 0 and a pipe that shows the message was read
// in full.
std::vector<std::string> ParseDeliveryCommand(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // At the last word the search gives npos, which min turns into the text's end; "lda  -d %u"
    // becomes "lda", "-d" and "%u".
    std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    words.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

std::vector<std::string> DeliveryCommandFor(const std::vector<std::string>& words, const User& user,
                                            std::string_view domain) {
  std::vector<std::string> command;
  for (const std::string& word : words) {
    command.push_back(Expand(word, {{'u', user.login}, {'n', user.name}, {'d', domain}}));
  }
  return command;
}

namespace {

// A descriptor that becomes readable when `child` ends, or -1 where the
// system has none.
int ExitDescriptor(pid_t child) { return static_cast<int>(syscall(SYS_pidfd_open, child, 0)); }

}  // namespace

bool DeliverByCommand(const std::vector<std::string>& command, const std::string& message,
                      int seconds, std::string& problem) {
  if (command.empty()) {
    problem = "no delivery command";
    return false;
  }
  int feed[2];
  if (pipe2(feed, O_CLOEXEC) != 0) {
    problem = Reason(command[0], errno);
    return false;
  }
  std::vector<char*> arguments;
  for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) {
    problem = Reason(command[0], errno);
    close(feed[0]);
    close(feed[1]);
    return false;
  }
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, killed whole when it hangs
    dup2(feed[0], 0);
    // Its own output must not mix into a listing or korvel's console.
    dup2(2, 1);
    // execv does not search PATH, so the first word has to be a path.
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  // Done by parent and child alike, so that the group exists whichever of them runs first.
  setpgid(child, child);
  // The read end stays open here too: what is left in the pipe when the
  // command has ended is what it did not read.
  Descriptor unread_end(feed[0]);
  Descriptor write_end(feed[1]);
  // The read end held here keeps a write from failing for want of a reader; a full pipe would
  // block instead, past the deadline, were it not for O_NONBLOCK.
  fcntl(feed[1], F_SETFL, O_NONBLOCK);
  Descriptor exited(ExitDescriptor(child));
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  std::size_t written = 0;
  int status = 0;
  bool ended = false, timed_out = false;
  while (!ended) {
    // Closing the write end is what shows the command the end of the message; an empty message
    // closes it on the first turn.
    if (written == message.size() && write_end.is_open()) write_end = Descriptor();
    long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd waits[2];
    nfds_t count = 0;
    if (write_end.is_open()) waits[count++] = {write_end.fd(), POLLOUT, 0};
    if (exited.is_open()) waits[count++] = {exited.fd(), POLLIN, 0};
    // Without a descriptor for the child's end, look at it every 10 ms.
    int wait_ms = exited.is_open() ? static_cast<int>(std::min<long long>(left, INT_MAX))
                                   : static_cast<int>(std::min<long long>(left, 10));
    int ready = poll(waits, count, wait_ms);
    if (ready < 0 && errno != EINTR) break;
    // When open, the write end was put into waits[0] above, so the index is right. A write that
    // takes nothing leaves `written` as it was and is tried again on a later turn.
    if (write_end.is_open() && ready > 0 && (waits[0].revents & (POLLOUT | POLLERR))) {
      ssize_t wrote = write(write_end.fd(), message.data() + written, message.size() - written);
      if (wrote > 0) written += static_cast<std::size_t>(wrote);
    }
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) ended = true;
  }
  if (timed_out || !ended) {
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    problem = "no answer after " + std::to_string(seconds) + " s (" + command[0] + ", killed)";
    return false;
  }
  int left_in_pipe = 0;
  if (ioctl(unread_end.fd(), FIONREAD, &left_in_pipe) != 0) left_in_pipe = 0;
  // Of 1000 bytes written with 600 left in the pipe, 400 were read. The min keeps the unsigned
  // difference from wrapping below zero.
  std::size_t read_by_it = written - std::min<std::size_t>(written, left_in_pipe);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    if (read_by_it == message.size()) return true;
    problem = (read_by_it == 0 ? "it read nothing (" : "it did not read the whole message (") +
              command[0] + " exited 0)";
    return false;
  }
  problem =
      command[0] + (WIFEXITED(status) ? " exited with status " + std::to_string(WEXITSTATUS(status))
                                      : " ended by signal " + std::to_string(WTERMSIG(status)));
  // Replaces the sentence above: 127 is what the child exits with when execv fails.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) problem = command[0] + ": cannot be run";
  return false;
}

}  // namespace korvel::tools::mailhost
