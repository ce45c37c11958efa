// SPDX-License-Identifier: MIT
#include "imap/lmtp.h"

#include "system/connection.h"

namespace korvel::tools::imap {
namespace {

// A whole reply: its lines ("250-..." continued, "250 ..." the last), the
// code of its last, and all its text joined.
struct Reply {
  // Stays 0 until a well-formed line has been read, since ReadReply starts from a fresh Reply.
  // DeliverByLmtp uses that to tell a refusal from a session that gave no answer.
  int code = 0;
  std::string text;
  std::vector<std::string> lines;
};

// Reads lines until one has a space after its code or nothing at all. "250-localhost" then "250
// PIPELINING" gives code 250, two entries in `lines` and the text "localhost PIPELINING". The
// caller's `reply` is emptied first, so nothing of an earlier command is left in it.
bool ReadReply(system::Connection& server, Reply& reply, std::string& problem) {
  reply = Reply();
  for (;;) {
    std::string line;
    if (!server.ReadLine(line, problem)) return false;
    if (line.size() < 3 || line[0] < '1' || line[0] > '5' || line[1] < '0' || line[1] > '9' ||
        line[2] < '0' || line[2] > '9' || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
      problem = "the LMTP server answered what is no reply: " + line.substr(0, 200);
      return false;
    }
    reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    // A line that is only a code, or a code and its separator, has no text and still counts as an
    // empty entry.
    reply.lines.push_back(line.size() > 4 ? line.substr(4) : "");
    reply.text += (reply.text.empty() ? "" : " ") + reply.lines.back();
    if (line.size() == 3 || line[3] == ' ') return true;
    // Bounds the memory and time that a server which keeps sending continued lines can take.
    if (reply.lines.size() > 1000) {
      problem = "the LMTP server's reply does not end";
      return false;
    }
  }
}

// Sends `command` and reads its reply: false, with why, unless the reply
// is of the class `expected` (2: done, 3: go on).
bool Step(system::Connection& server, const std::string& command, int expected, Reply& reply,
          std::string& problem) {
  if (!server.Send(command + "\r\n", problem) || !ReadReply(server, reply, problem)) return false;
  if (reply.code / 100 == expected) return true;
  // Only the command's words up to the colon go into the reason, so a refused "RCPT TO:<nobody>"
  // reads "RCPT TO: 550 ...". A command without a colon is given whole.
  problem =
      command.substr(0, command.find(':')) + ": " + std::to_string(reply.code) + " " + reply.text;
  return false;
}

// An address is put between angle brackets in a command line, so a space, a control character or a
// bracket in it could end the address or the line early. Bytes above 127 pass, and the empty
// address is refused.
bool SafeAddress(const std::string& address) {
  for (char c : address) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>' || c == 127) return false;
  }
  return !address.empty();
}

}  // namespace

// Works in one pass: `line_start` is true only where the next character would open a line, which
// is where a dot is doubled.
std::string DataOf(const std::string& message) {
  std::string data;
  data.reserve(message.size() + message.size() / 40 + 8);
  bool line_start = true;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (line_start && c == '.') data += '.';
    if (c == '\n') {
      // A bare LF gets its CR here, while a CR already copied from a CR LF pair is not doubled.
      if (data.empty() || data.back() != '\r') data += '\r';
      data += '\n';
      line_start = true;
      continue;
    }
    // The CR of a CR LF pair leaves `line_start` as it was; the LF that follows sets it.
    if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
      data += '\r';
      continue;
    }
    data += c;
    line_start = false;
  }
  // The closing dot must stand on a line of its own, so an unended last line is ended first. An
  // empty message becomes just ".\r\n".
  if (!line_start) data += "\r\n";
  return data + ".\r\n";
}

// Runs greeting, LHLO, then one transaction for each delivery, in that order. A false return ends
// the loop at once, and the deliveries not yet reached keep the state they came with.
bool DeliverByLmtp(const std::string& where, const std::string& sender,
                   std::vector<LmtpDelivery>& deliveries, int seconds, std::string& problem) {
  system::Connection server;
  Reply reply;
  if (!server.Open(where, seconds, problem) || !ReadReply(server, reply, problem)) return false;
  if (reply.code != 220) {
    problem = where + ": no LMTP greeting: " + std::to_string(reply.code) + " " + reply.text;
    return false;
  }
  if (!Step(server, "LHLO korvel", 2, reply, problem)) return false;
  bool ignore_quota = false;
  // The offer is looked for as a whole line of the LHLO reply, and RCPT TO carries the word only
  // if it was found.
  for (const std::string& line : reply.lines) ignore_quota = ignore_quota || line == "IGNOREQUOTA";
  if (!SafeAddress(sender)) {
    problem = "no sender address to give: " + sender;
    return false;
  }
  // An address that fails the check is skipped before MAIL FROM, so no transaction is open and no
  // RSET is needed.
  for (LmtpDelivery& delivery : deliveries) {
    if (!SafeAddress(delivery.recipient)) {
      delivery.problem = "no address to deliver to";
      continue;
    }
    if (!Step(server, "MAIL FROM:<" + sender + ">", 2, reply, problem)) return false;
    // A refused recipient is that delivery's; the transaction is ended.
    std::string refused;
    if (!Step(server, "RCPT TO:<" + delivery.recipient + ">" + (ignore_quota ? " IGNOREQUOTA" : ""),
              2, reply, refused)) {
      // With the connection closed or no reply read, the failure is the session's and not this
      // recipient's.
      if (!server.is_open() || reply.code == 0) {
        problem = refused;
        return false;
      }
      delivery.problem = refused;
      // MAIL FROM was already accepted, so the open transaction has to be dropped before the next
      // delivery starts its own.
      if (!Step(server, "RSET", 2, reply, problem)) return false;
      continue;
    }
    if (!Step(server, "DATA", 3, reply, problem)) return false;
    // DataOf's text already ends with the terminating dot line, so it is sent as it is and not
    // through Step, which would add another CR LF.
    if (!server.Send(DataOf(delivery.message), problem) || !ReadReply(server, reply, problem)) {
      return false;
    }
    // After DATA, one reply for each recipient accepted: here one.
    delivery.done = reply.code / 100 == 2;
    if (!delivery.done) delivery.problem = std::to_string(reply.code) + " " + reply.text;
  }
  // The outcomes are settled by now, so a failed QUIT changes nothing, and the reason Step may
  // have left is cleared.
  Step(server, "QUIT", 2, reply, problem);
  problem.clear();
  return true;
}

}  // namespace korvel::tools::imap
