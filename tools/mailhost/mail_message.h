// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_MAIL_MESSAGE_H_
#define KORVEL_TOOLS_MAILHOST_MAIL_MESSAGE_H_

// From korvel's message file (common/message_file.h) to an Internet
// message: one RFC 5322 message per recipient, from the sender's name at
// the postmaster's address, MIME, its text in UTF-8.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/store.h"

namespace korvel::tools::mailhost {

struct MailAddress {
  std::string name;     // UTF-8, may be empty
  std::string address;  // login@domain
};

struct Mail {
  MailAddress from, to;
  bool urgent = false;
  std::string subject;     // UTF-8
  std::string text;        // UTF-8, lines ended by LF
  std::string attachment;  // the attached file's name; "" for none
  std::string attached;    // its content, UTF-8
  std::time_t date = 0;
  std::string message_id;                            // without its angle brackets
  std::string mailer = "KORVEL IMPORT for Maildir";  // the X-Mailer header
};

// korvel's message as it goes to a mail host's users: from the sender's
// name at `postmaster` (an address), korvel's text in UTF-8 with the user
// texts in their own encoding and the store's details after them, dated
// now, with a Message-ID of `domain`; the recipient is the caller's.
Mail MailOf(const Message& message, const std::string& postmaster, const std::string& domain);

// The message as a mail store keeps it: header and body, lines ended by
// LF, marked Auto-Submitted: auto-generated (RFC 3834), so that no
// vacation responder answers it.
// Header values are freed of control characters (a name or subject can
// add no header line) and encoded by RFC 2047 where they are not ASCII;
// the text goes as 8bit when its lines are short enough for RFC 5322,
// else in base64; an attachment always in base64, as text/plain.
std::string ComposeMail(const Mail& mail);

std::string Base64(std::string_view bytes);

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_MAIL_MESSAGE_H_
