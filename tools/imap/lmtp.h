// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_IMAP_LMTP_H_
#define KORVEL_TOOLS_IMAP_LMTP_H_

// Delivery by LMTP (RFC 2033) to the mail server's own delivery agent
// (Cyrus's lmtpd, Dovecot's lmtp): one session, one transaction a
// message, a reply for each recipient. Where the server offers
// IGNOREQUOTA (Cyrus), a warning goes into the full mailbox that needs it.

#include <string>
#include <vector>

namespace korvel::tools::imap {

struct LmtpDelivery {
  std::string recipient;  // the address RCPT TO names
  std::string message;    // the Internet message, lines ended by LF or CR LF
  bool done = false;
  std::string problem;  // the server's reply where it was refused
};

// Delivers each of `deliveries` through the LMTP server `where` (a UNIX
// socket's path or HOST:PORT) from `sender`, each step within `seconds`.
// False, with why, when the session failed as a whole; each delivery's
// own outcome is then as far as it came.
bool DeliverByLmtp(const std::string& where, const std::string& sender,
                   std::vector<LmtpDelivery>& deliveries, int seconds, std::string& problem);

// The message as DATA carries it: CR LF line ends, a line beginning with
// "." given another, the terminating "." line.
std::string DataOf(const std::string& message);

}  // namespace korvel::tools::imap

#endif  // KORVEL_TOOLS_IMAP_LMTP_H_
