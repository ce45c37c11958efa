// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_IMAP_IMAP_SESSION_H_
#define KORVEL_TOOLS_IMAP_IMAP_SESSION_H_

// One IMAP session: libcurl makes the connection (TLS, or STARTTLS where
// the settings require it), reads the greeting and logs in (SASL, an
// authorisation identity where one is given), then hands over the
// connection, over which these commands go one at a time, each reply
// matched to its command by its tag and read within the time limit:
// nothing is pipelined (Cyrus drops what follows an AUTHENTICATE), and
// nothing waits for ever.

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "imap/imap_answer.h"

namespace korvel::tools::imap {

struct Login {
  std::string url;   // imaps://HOST[:PORT] or imap://HOST[:PORT]
  std::string user;  // who logs in
  std::string password;
  std::string authzid;  // as whom, "" for the user itself
  std::string ca;       // a CA file, "" for the system's
  bool require_tls = true;
  int seconds = 300;  // for each step
};

class ImapSession {
 public:
  ImapSession() = default;
  ImapSession(const ImapSession&) = delete;
  ImapSession& operator=(const ImapSession&) = delete;
  ~ImapSession();  // logs out, where it is logged in

  // False, with why (the server cannot be reached, refuses the login).
  bool Open(const Login& login, std::string& problem);

  // Runs `command` (without its tag and line end) and hands each untagged
  // response to `untagged`; true when the server ends it OK. False with
  // the server's NO or BAD, or why the session ended (it is then closed).
  bool Run(const std::string& command, const std::function<void(const Response&)>& untagged,
           std::string& problem);

  // APPEND of `message` (CR LF line ends) to `mailbox`, as a literal.
  bool Append(const std::string& mailbox, const std::string& message, std::string& problem);

  // A capability the server announced after the login ("STATUS=SIZE").
  bool Has(std::string_view capability) const;
  bool open() const { return curl_ != nullptr; }

 private:
  bool Send(std::string_view bytes, std::string& problem);
  bool Next(Response& response, std::string& problem);
  bool Await(const std::string& tag, const std::string& what,
             const std::function<void(const Response&)>& untagged, std::string& problem);
  void Close();
  void* curl_ = nullptr;  // CURL*
  long long socket_ = -1;
  std::string pending_;
  std::set<std::string> capabilities_;
  unsigned tags_ = 0;
  int seconds_ = 300;
  std::string server_;
};

}  // namespace korvel::tools::imap

#endif  // KORVEL_TOOLS_IMAP_IMAP_SESSION_H_
