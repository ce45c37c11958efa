// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_DOVEADM_DOVEADM_H_
#define KORVEL_TOOLS_DOVEADM_DOVEADM_H_

// The questions the doveadm store asks of Dovecot's doveadm, and how they
// reach it. Each answer is streamed row by row, never held; each question
// is false, with the problem, when doveadm cannot be reached or answers
// with an error, so that a failure is never taken for an empty store. A
// question of every user that fails for some users only names them
// through its Failures and is answered for the rest.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doveadm/command_answer.h"

namespace korvel::tools::doveadm {

// One folder of one user, as mailbox status tells it.
struct MailboxRow {
  std::string_view login, mailbox;
  long long messages = 0, vsize = 0;
};

// One message, as fetch tells it: its folder, its uid there, its size as
// IMAP gives it and its date (seconds since 1970).
struct MessageRow {
  std::string_view login, mailbox;
  long long uid = 0, vsize = 0, date = 0;
};

// The users a question of every user could not answer for: `known` tells
// whether a login doveadm names is one of the store's users, `failed`
// takes each such user with why.
struct Failures {
  std::function<bool(std::string_view login)> known;
  std::function<void(std::string_view login, std::string_view why)> failed;
};

class Doveadm {
 public:
  virtual ~Doveadm() = default;

  // Whether the last question failed for want of an answer in its time:
  // doveadm through a proxy now and then hangs, and is asked again.
  bool timed_out() const { return timed_out_; }

  // Every login of the userdb, in its order (`doveadm user '*'`).
  virtual bool Users(const std::function<void(std::string_view)>& login, std::string& problem) = 0;

  // The userdb field `field` of each of `count` users, the i-th's login
  // `login(i)`: `value(i, value)` once for each, matched to its login,
  // never to its place in an answer. The logins are asked for a batch at
  // a time, never all held.
  virtual bool UserField(std::size_t count, const std::function<std::string(std::size_t)>& login,
                         const std::string& field,
                         const std::function<void(std::size_t, const FieldValue&)>& value,
                         std::string& problem) = 0;

  // The messages and virtual size of the folders `mailboxes` (names, or
  // "*" for all) of every user, or of `login` alone when it is not "".
  virtual bool Status(const std::string& login, const std::vector<std::string>& mailboxes,
                      const std::function<void(const MailboxRow&)>& row, const Failures& failures,
                      std::string& problem) = 0;

  // The messages of the folders `mailboxes` of every user (or of `login`)
  // older than `days`, by the date they arrived or (`saved`) were saved.
  virtual bool Old(const std::string& login, const std::vector<std::string>& mailboxes,
                   long long days, bool saved, const std::function<void(const MessageRow&)>& row,
                   const Failures& failures, std::string& problem) = 0;

  // Whether a question of every user names each user it could not answer
  // for (doveadm's standard error does). Where it does not (the HTTP API
  // leaves such a user out without a word), a user the answer left out is
  // asked alone by Probe: `failures.failed` for each whose mailbox cannot
  // be read; one who never logged in answers, with nothing.
  virtual bool NamesFailedUsers() const { return true; }
  virtual bool Probe(const std::vector<std::string>& /*logins*/, const Failures& /*failures*/,
                     std::string& /*problem*/) {
    return true;
  }

  // Saves each message into its user's INBOX (`doveadm save`, quota
  // kept), setting its status: 0 only when doveadm said it saved it, else
  // doveadm's exit status (67 no such user, 68 no such mailbox, 73 over
  // quota, 75 a temporary failure) with the problem; -1 when doveadm
  // could not be asked or gave no answer for it.
  struct Saving {
    std::string login, message;
    int status = -1;
    std::string problem;
  };
  virtual void Save(std::vector<Saving>& savings) = 0;

 protected:
  bool timed_out_ = false;
};

// How many times a question without an answer in its time is asked.
constexpr int kAttempts = 3;

// doveadm run as a command (`words`, the setting), each call one process
// that may take at most `seconds`. Where the words start a remote shell
// (ssh), every word this adds is quoted for the shell at the other end.
std::unique_ptr<Doveadm> DoveadmCommand(std::vector<std::string> words, int seconds);

// Where Dovecot's doveadm HTTP API is, and how it is reached.
struct ApiSettings {
  std::string url;    // ".../doveadm/v1": https, or http to a loopback address
  std::string key;    // the API key, sent base64-encoded, never shown
  std::string proxy;  // an HTTP proxy to use; "" for none (the environment's are not)
  std::string ca;     // a CA file for a private CA; "" for the system's
  int seconds = 300;  // each question's time
};

// Whether `url` may carry the API key: https, or plain http to a loopback
// address; else why not.
std::string ApiUrlProblem(std::string_view url);

// The API: each question one request, all the saves of a message one
// request.
std::unique_ptr<Doveadm> DoveadmApi(ApiSettings settings);

// The search of the old messages of `mailboxes`: an OR of their names
// (doveadm takes no special-use masks), older than `days` by the date
// they arrived, or (`saved`) were saved; and the fetch field of that date.
std::vector<std::string> OldQuery(const std::vector<std::string>& mailboxes, long long days,
                                  bool saved);
std::string DateField(bool saved);

// Words for doveadm's exit statuses, "" for one it does not name.
std::string_view ExitWords(int status);

// `word` quoted for a POSIX shell: in single quotes, each of its own
// single quotes closed, escaped and reopened.
std::string ShellQuoted(std::string_view word);

// Whether the command `words` runs what follows it through a shell at the
// other end: ssh joins its arguments with blanks and hands them to the
// remote user's shell (so do rsh and Dropbear's dbclient).
bool RunsRemoteShell(const std::vector<std::string>& words);

}  // namespace korvel::tools::doveadm

#endif  // KORVEL_TOOLS_DOVEADM_DOVEADM_H_
