#ifndef KORVEL_TOOLS_MAILDIR_MAIL_MESSAGE_H_
#define KORVEL_TOOLS_MAILDIR_MAIL_MESSAGE_H_

// From korvel's message file to an Internet message. A message file is
// text in code page 437 with CR LF line ends:
//
//   Message:            a first line beginning so
//   From: sender        the sender's name
//   To: name            one line per recipient
//   Priority: URGENT    optional
//   Subject:text        the subject, blanks around it dropped
//   Contents:           the text follows, line by line, up to the end;
//   Include: FILE       the text of FILE stands here
//   File item: FILE     FILE is attached
//
// What is built is one RFC 5322 message per recipient, from the sender's
// name at the postmaster's address, MIME, its text in UTF-8.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::tools {

struct MessageFile {
  std::string from;                     // code page 437, as in the file
  std::vector<std::string> recipients;  // likewise
  bool urgent = false;
  std::string subject;
  // The text in pieces: a piece is text, or, with `include` set, the name
  // of a file whose text stands there.
  struct Piece {
    std::string text;
    bool include = false;
  };
  std::vector<Piece> pieces;
  std::string attachment;  // a file's name, or ""
};

// False when `text` is no message file (its first line is not "Message:").
bool ParseMessageFile(std::string_view text, MessageFile& message);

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
  std::string message_id;  // without its angle brackets
};

// The message as stored in a Maildir: header and body, lines ended by LF.
// Header values are freed of control characters (a name or subject can
// add no header line) and encoded by RFC 2047 where they are not ASCII;
// the text goes as 8bit when its lines are short enough for RFC 5322,
// else in base64; an attachment always in base64, as text/plain.
std::string ComposeMail(const Mail& mail);

// Code page 437 text as UTF-8 with LF line ends (CR LF and a lone CR
// become LF); a control character other than tab becomes a blank.
std::string TextToUtf8(std::string_view cp437);

std::string Base64(std::string_view bytes);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_MAILDIR_MAIL_MESSAGE_H_
