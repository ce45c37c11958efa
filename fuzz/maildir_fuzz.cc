// SPDX-License-Identifier: MIT
// The post-office programs' readers and writers over any text:
// - a passwd-file of any bytes: every user is listed under a name that
//   korvel can carry back and that finds that user again (no control
//   byte, none of a listing's own words, no two sharing the listing's 20
//   columns), every full name is UTF-8, IMPORT's lookup over the text
//   and over the recipients' index answers as the lookup over all the
//   users does (the index of another directory never), and the directory read
//   line by line, never held, gives the same users and problems;
// - a message file turned into a mail: the header is the fixed set of
//   lines, whatever the names and subject hold (raw bytes included); no
//   line passes 998 characters, no encoded word 75; no CR; a multipart message's boundary stands
//   nowhere in its text;
// - a command line of any words: read, or refused by its length alone,
//   a request's days within the clock's range.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "common/call.h"
#include "common/message_file.h"
#include "common/text.h"
#include "common/users.h"
#include "fuzz_support.h"
#include "mailhost/mail_message.h"
#include "mailhost/mail_text.h"
#include "mailhost/passwd_file.h"
#include "mailhost/recipient_index.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"

using namespace korvel;
using namespace korvel::tools;
using namespace korvel::tools::mailhost;
using korvel::fuzz::Require;

namespace {

// IMPORT's lookups, over the text and over the recipients' index, answer
// as the lookup over every user.
void RequireSameRecipient(std::string_view text, const std::vector<User>& users,
                          std::string_view name, std::string_view index_bytes) {
  std::size_t index = 0;
  Found whole = FindRecipient(users, name, "postmaster", index);
  User found;
  Found streamed = FindRecipientIn(text, "example.org", name, "postmaster", found);
  Require(whole == streamed, "IMPORT's lookup differs from the directory's", name);
  if (whole == Found::kOne) {
    Require(found.login == users[index].login, "IMPORT's lookup finds another user", name);
  }
  Found indexed = Found::kNone;
  User from_index;
  Require(FindInIndex(index_bytes, "stamp", name, "postmaster", indexed, from_index),
          "the index is not read back", name);
  Require(indexed == whole, "the index's lookup differs from the directory's", name);
  if (whole == Found::kOne) {
    const User& user = users[index];
    Require(from_index.login == user.login && from_index.name == user.name &&
                from_index.full_name == user.full_name && from_index.home == user.home &&
                from_index.uid == user.uid && from_index.gid == user.gid &&
                from_index.listed == user.listed,
            "the index gives the user otherwise", name);
  }
  Require(!FindInIndex(index_bytes, "other stamp", name, "postmaster", indexed, from_index),
          "an index of another directory is used");
}

// The directory read twice and never held gives the users and problems
// of the directory read whole, in the same order.
void RequireSameStreamed(std::string_view text, const std::vector<User>& users,
                         const std::vector<std::string>& problems) {
  ReadLines read = [&](const std::function<void(std::string_view, std::size_t)>& line,
                       std::string&) {
    EachLine(text, line);
    return true;
  };
  std::vector<std::string> said;
  std::vector<User> given;
  std::string failure;
  bool whole = EachPasswdUser(
      read, "example.org", [&](const std::string& line) { said.push_back(line); },
      [&](const User& user) {
        Require(said.size() == problems.size(), "a problem said after a user was given");
        given.push_back(user);
      },
      failure);
  Require(whole, "the streamed reading failed", failure);
  Require(said == problems, "the streamed reading says other problems");
  Require(given.size() == users.size(), "the streamed reading gives other users");
  for (std::size_t i = 0; i < users.size(); ++i) {
    Require(given[i].login == users[i].login && given[i].listed == users[i].listed &&
                given[i].full_name == users[i].full_name && given[i].home == users[i].home,
            "the streamed reading lists a user otherwise", users[i].login);
  }
}

void UserDirectoryInvariants(std::string_view text) {
  std::vector<std::string> problems;
  std::vector<User> users = ParsePasswdFile(text, "example.org", problems);
  AssignListedNames(users, &problems);
  RequireSameStreamed(text, users, problems);
  IndexBuilder builder("stamp");
  std::string index_bytes = builder.Header(), table;
  for (const User& user : users) index_bytes += builder.Add(user);
  Require(builder.Finish(table), "no index of a small directory");
  index_bytes += table;
  for (std::size_t i = 0; i < users.size() && i < 8; ++i) {
    for (const std::string& name : {users[i].listed, users[i].login, users[i].full_name}) {
      RequireSameRecipient(text, users, name, index_bytes);
    }
  }
  RequireSameRecipient(text, users, "Administrator", index_bytes);
  RequireSameRecipient(text, users, text.substr(0, text.find(':')), index_bytes);
  std::set<std::string> columns;
  // Every name listed, a login as much as a full name, is one that no
  // listing's row can be ended, split or shifted by, and finds its user.
  for (std::size_t i = 0; i < users.size(); ++i) {
    const std::string& listed = users[i].listed;
    Require(!listed.empty(), "a user is listed under no name", users[i].login);
    for (unsigned char c : listed) Require(c >= 32 && c != 127, "a listed name holds a control");
    Require(IsUtf8(users[i].full_name), "a full name that is no UTF-8", users[i].login);
    std::string column = listed.substr(0, 20);
    while (!column.empty() && (column.back() == ' ' || column.back() == '\t')) column.pop_back();
    while (!column.empty() && (column.front() == ' ' || column.front() == '\t')) column.erase(0, 1);
    std::string full;
    if (Utf8ToCp437(users[i].full_name, full) && full == listed) {
      Require(listed.size() <= 50, "a listed full name is longer than korvel carries", listed);
    }
    Require(listed.find("Subtotal") == std::string::npos &&
                listed.find("Mailbox Name") == std::string::npos,
            "a listed name holds a listing's own words", listed);
    Require(columns.insert(DosUpper(column)).second, "two listed names share the listing's columns",
            listed);
    std::size_t index = 0;
    Found found = FindRecipient(users, listed, "postmaster", index);
    Require(SameDosName(listed, "Administrator") || (found == Found::kOne && index == i),
            "a listed name does not find its user again", listed);
  }
}

void MailInvariants(std::string_view text) {
  std::vector<std::string> fields;
  for (std::size_t at; (at = text.find('\0')) != std::string_view::npos;) {
    fields.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  fields.emplace_back(text);
  fields.resize(std::max<std::size_t>(fields.size(), 5));
  MessageFile message;
  if (!ParseMessageFile("Message:\r\n" + fields[0], message)) return;
  Mail mail;
  mail.from = {TextToUtf8(Trim(message.from)), "postmaster@example.org"};
  // Names as raw bytes too: the encoder must end and keep its limits
  // whatever it is given.
  mail.to = {fields[1].size() % 2 ? fields[1] : TextToUtf8(fields[1]), "user@example.org"};
  mail.subject = TextToUtf8(Trim(message.subject));
  for (const MessageFile::Piece& piece : message.pieces) {
    mail.text += piece.include ? UserTextToUtf8(fields[2]) : TextToUtf8(piece.text);
  }
  mail.attachment = message.attachment.empty() ? "" : fields[3].empty() ? "R.RPT" : fields[3];
  mail.attached = TextToUtf8(fields[4]);
  mail.urgent = message.urgent;
  mail.message_id = "1.2.3.korvel@example.org";
  std::string composed = ComposeMail(mail);
  Require(composed.find('\r') == std::string::npos, "a CR in a stored message");
  std::size_t end = composed.find("\n\n");
  Require(end != std::string::npos, "no end of the header");
  static const std::string_view kHeaders[] = {"Date: ",
                                              "From: ",
                                              "To: ",
                                              "Subject: ",
                                              "Message-ID: ",
                                              "MIME-Version: ",
                                              "Importance: ",
                                              "X-Priority: ",
                                              "X-Mailer: ",
                                              "Auto-Submitted: ",
                                              "Content-Type: ",
                                              "Content-Transfer-Encoding: ",
                                              " "};
  std::string_view header(composed.data(), end + 1);
  int subjects = 0;
  for (std::size_t start = 0, stop; (stop = header.find('\n', start)) != std::string_view::npos;
       start = stop + 1) {
    std::string_view line = header.substr(start, stop - start);
    bool known = false;
    for (std::string_view name : kHeaders) known = known || line.substr(0, name.size()) == name;
    Require(known, "a header line of its own", line);
    subjects += line.substr(0, 9) == "Subject: ";
  }
  Require(subjects == 1, "not one Subject");
  Require(header.find("\nAuto-Submitted: auto-generated\n") != std::string_view::npos,
          "a message no person sent says so");
  for (std::size_t start = 0, stop; (stop = composed.find('\n', start)) != std::string::npos;
       start = stop + 1) {
    Require(stop - start <= 998, "a line longer than RFC 5322 allows");
    std::string_view line(composed.data() + start, stop - start);
    for (std::size_t at = 0; (at = line.find("=?UTF-8?B?", at)) != std::string_view::npos; ++at) {
      // Only what is an encoded word: text that merely looks like its
      // start (a name given so) is the text's own.
      std::size_t close = line.find("?=", at + 10);
      if (close == std::string_view::npos) continue;
      std::string_view inside = line.substr(at + 10, close - at - 10);
      if (inside.find_first_not_of(
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
          std::string_view::npos) {
        continue;
      }
      Require(close + 2 - at <= 75, "an encoded word longer than 75", line);
    }
  }
  if (!mail.attachment.empty()) {
    // The header's own parameter, not a subject that holds its words.
    const std::string kMultipart = "\nContent-Type: multipart/mixed; boundary=\"";
    std::size_t at = composed.find(kMultipart);
    Require(at != std::string::npos, "an attachment without a multipart");
    at += kMultipart.size() - 10;
    std::string boundary = composed.substr(at + 10, composed.find('"', at + 10) - at - 10);
    std::size_t delimiters = 0;
    for (std::size_t from = 0; (from = composed.find("\n--" + boundary, from)) != std::string::npos;
         ++from) {
      ++delimiters;
    }
    Require(delimiters == 3, "the boundary stands inside a part", boundary);
  }
}

// A command line of any words: read or refused as a whole, a request's
// days always within the range the clock can take.
void CallInvariants(std::string_view text) {
  std::vector<std::string> words = {"PROGRAM"};
  for (std::size_t at; (at = text.find('\0')) != std::string_view::npos;) {
    words.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  words.emplace_back(text);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  for (Program program : {Program::kChkstat, Program::kExport, Program::kImport}) {
    Call call;
    std::string problem;
    bool read = ReadCall(program, static_cast<int>(argv.size()), argv.data(), call, problem);
    Require(read == (argv.size() >= 4), "a call read or refused by its length");
    if (!read) {
      Require(!problem.empty(), "a refusal without its words");
      continue;
    }
    Require(!call.request || program == Program::kChkstat, "a request for another program");
    if (call.request) {
      Require(call.request->days >= -1000000 && call.request->days <= 1000000,
              "days past the clock's range");
      Require(call.rest.rfind("MESSAGES/", 0) == 0, "a request of other words", call.rest);
    }
    Require(call.file.empty() || program != Program::kChkstat, "a file for CHKSTAT");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      MailInvariants(text);
      break;
    case 1:
      UserDirectoryInvariants(text);
      break;
    default:
      CallInvariants(text);
  }
  return 0;
}
