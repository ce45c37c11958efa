// SPDX-License-Identifier: MIT
#include "system/connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace korvel::tools::system {
namespace {

// Connects `fd`, made non-blocking, to `address`, waiting at most
// `seconds`.
bool ConnectWithin(int fd, const sockaddr* address, socklen_t length, int seconds, int& error) {
  // The flag stays set once connected, and Send and ReadLine rely on it: a call that cannot go on
  // returns EAGAIN at once, and Wait does the waiting under its time limit.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (connect(fd, address, length) == 0) return true;
  if (errno != EINPROGRESS && errno != EAGAIN) {
    error = errno;
    return false;
  }
  // A connect under way makes the socket writable when it ends, whether it worked or not, so this
  // wait tells only that there is an outcome.
  if (!WaitForSocket(fd, true, 1000LL * seconds)) {
    error = ETIMEDOUT;
    return false;
  }
  socklen_t size = sizeof error;
  // SO_ERROR holds that outcome: 0 for a connection made, else the error that Open puts into
  // words.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
  return error == 0;
}

}  // namespace

bool WaitForSocket(int fd, bool write, long long milliseconds) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so that a poll broken off by a signal goes on with the time left, not with the
  // full time again.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative time would make poll wait without limit. At 0 it still looks once, without
    // waiting.
    if (left < 0) return false;
    pollfd wait = {fd, static_cast<short>(write ? POLLOUT : POLLIN), 0};
    int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    // poll counts an error or a hang-up as ready too; the caller's next send, recv or getsockopt
    // finds out which it was.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool Connection::Open(const std::string& where, int seconds, std::string& problem) {
  where_ = where;
  seconds_ = seconds;
  int error = 0;
  if (where.find('/') != std::string::npos) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing NUL, which the zeroed address supplies: where sun_path
    // has 108 bytes, 107 is the longest path taken.
    if (where.size() >= sizeof address.sun_path) {
      problem = where + ": too long a socket's path";
      return false;
    }
    std::memcpy(address.sun_path, where.data(), where.size());
    socket_ = Descriptor(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket_.is_open() && ConnectWithin(socket_.fd(), reinterpret_cast<sockaddr*>(&address),
                                           sizeof address, seconds, error)) {
      return true;
    }
    problem = where + ": " + std::strerror(error != 0 ? error : errno);
    socket_ = Descriptor();
    return false;
  }
  // The last colon parts host from port, since an IPv6 host has colons of its own: "[::1]:24"
  // gives "[::1]" and "24", and the brackets, which getaddrinfo does not take, go below.
  const std::size_t colon = where.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == where.size()) {
    problem = where + ": no socket's path and no host:port";
    return false;
  }
  std::string host = where.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int failed = getaddrinfo(host.c_str(), where.c_str() + colon + 1, &hints, &found);
      failed != 0) {
    problem = where + ": " + gai_strerror(failed);
    return false;
  }
  for (addrinfo* one = found; one != nullptr; one = one->ai_next) {
    socket_ = Descriptor(socket(one->ai_family, one->ai_socktype | SOCK_CLOEXEC, one->ai_protocol));
    // Each address found gets the full `seconds`, and the first that connects is kept. When none
    // does, the message tells the last error noted.
    if (socket_.is_open() &&
        ConnectWithin(socket_.fd(), one->ai_addr, one->ai_addrlen, seconds, error)) {
      freeaddrinfo(found);
      return true;
    }
    socket_ = Descriptor();
  }
  freeaddrinfo(found);
  problem = where + ": " + std::strerror(error != 0 ? error : ECONNREFUSED);
  return false;
}

bool Connection::Wait(bool write, std::string& problem) {
  if (WaitForSocket(socket_.fd(), write, 1000LL * seconds_)) return true;
  problem = where_ + ": no answer after " + std::to_string(seconds_) + " s";
  return false;
}

bool Connection::Send(std::string_view bytes, std::string& problem) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a connection closed by the server into EPIPE here instead of a SIGPIPE,
    // which would by default end the program.
    ssize_t sent = send(socket_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!Wait(true, problem)) return false;
    } else {
      problem = where_ + ": " + std::strerror(sent < 0 ? errno : EPIPE);
      return false;
    }
  }
  return true;
}

bool Connection::ReadLine(std::string& line, std::string& problem) {
  for (;;) {
    // One recv may bring several lines or part of one, so what follows the LF stays in pending_
    // for the next call: "250 a\r\n250 b" gives "250 a" and keeps "250 b".
    std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line.assign(pending_, 0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, end + 1);
      return true;
    }
    // Here pending_ is one unfinished line; without this stop a server that sends no LF would make
    // it grow without limit.
    if (pending_.size() > kLongestReply) {
      problem =
          where_ + ": an answer line of more than " + std::to_string(kLongestReply) + " bytes";
      return false;
    }
    char buffer[4096];
    ssize_t got = recv(socket_.fd(), buffer, sizeof buffer, 0);
    if (got > 0) {
      pending_.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!Wait(false, problem)) return false;
    } else {
      problem = where_ + (got == 0 ? ": the server closed the connection"
                                   : ": " + std::string(std::strerror(errno)));
      return false;
    }
  }
}

}  // namespace korvel::tools::system
