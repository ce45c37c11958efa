// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_SYSTEM_CONNECTION_H_
#define KORVEL_TOOLS_SYSTEM_CONNECTION_H_

// A connection to a server of the mail host that a store speaks a line
// protocol with (LMTP): a UNIX socket by its path, or TCP by "host:port",
// every wait for it held to a time limit, so that nothing waits for ever;
// and the wait on a descriptor that a library hands over (libcurl's).

#include <cstddef>
#include <string>
#include <string_view>

#include "system/files.h"

namespace korvel::tools::system {

// The longest line a server may answer: past it the answer is no answer.
constexpr std::size_t kLongestReply = 65536;

class Connection {
 public:
  // `where`: a path (it holds a "/") to a UNIX socket, else "host:port";
  // each step of the connection may take `seconds`. False, with why.
  bool Open(const std::string& where, int seconds, std::string& problem);
  bool Send(std::string_view bytes, std::string& problem);
  // The next line, without its CR LF; false, with why, at the end, past
  // the time limit, or for a line longer than kLongestReply.
  bool ReadLine(std::string& line, std::string& problem);
  bool is_open() const { return socket_.is_open(); }

 private:
  bool Wait(bool write, std::string& problem);
  Descriptor socket_;
  std::string where_, pending_;
  int seconds_ = 300;
};

// Waits until `fd` may be read (or written, with `write`) for at most
// `milliseconds`: false past them or where it cannot wait.
bool WaitForSocket(int fd, bool write, long long milliseconds);

}  // namespace korvel::tools::system

#endif  // KORVEL_TOOLS_SYSTEM_CONNECTION_H_
