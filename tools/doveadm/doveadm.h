// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_DOVEADM_DOVEADM_H_
#define KORVEL_TOOLS_DOVEADM_DOVEADM_H_

// The questions the doveadm store asks of Dovecot's doveadm, and how they
// reach it. Each answer is streamed row by row, never held; each question
// is false, with the problem, when doveadm cannot be reached or answers
// with an error, so that a failure is never taken for an empty store.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::tools::doveadm {

// One folder of one user, as mailbox status tells it.
struct MailboxRow {
  std::string_view login, mailbox;
  long long messages = 0, vsize = 0;
};

// One message, as fetch tells it: its folder, its size as IMAP gives it
// and its date (seconds since 1970).
struct MessageRow {
  std::string_view login, mailbox;
  long long vsize = 0, date = 0;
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
  // `login(i)`, in their order: `value(i, value)`, "" for a user without
  // it. The logins are asked for a batch at a time, never all held.
  virtual bool UserField(std::size_t count, const std::function<std::string(std::size_t)>& login,
                         const std::string& field,
                         const std::function<void(std::size_t, std::string_view value)>& value,
                         std::string& problem) = 0;

  // The messages and virtual size of the folders `mailboxes` (names, or
  // "*" for all) of every user, or of `login` alone when it is not "".
  virtual bool Status(const std::string& login, const std::vector<std::string>& mailboxes,
                      const std::function<void(const MailboxRow&)>& row, std::string& problem) = 0;

  // The messages of the folders `mailboxes` of every user (or of `login`)
  // older than `days`, by the date they arrived or (`saved`) were saved.
  virtual bool Old(const std::string& login, const std::vector<std::string>& mailboxes,
                   long long days, bool saved, const std::function<void(const MessageRow&)>& row,
                   std::string& problem) = 0;

  // Saves each message into its user's INBOX (`doveadm save`, quota
  // kept), setting its status: 0, or doveadm's exit status (67 no such
  // user, 68 no such mailbox, 73 over quota, 75 a temporary failure) with
  // the problem; -1 when doveadm could not be asked.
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
// that may take at most `seconds`.
std::unique_ptr<Doveadm> DoveadmCommand(std::vector<std::string> words, int seconds);

// Dovecot's doveadm HTTP API at `url` (".../doveadm/v1"), with the API key
// `key`: each question one request of at most `seconds`, all the saves of
// a message one request.
std::unique_ptr<Doveadm> DoveadmApi(std::string url, std::string key, int seconds);

// The search of the old messages of `mailboxes`: an OR of their names
// (doveadm takes no special-use masks), older than `days` by the date
// they arrived, or (`saved`) were saved; and the fetch field of that date.
std::vector<std::string> OldQuery(const std::vector<std::string>& mailboxes, long long days,
                                  bool saved);
std::string DateField(bool saved);

// Words for doveadm's exit statuses, "" for one it does not name.
std::string_view ExitWords(int status);

}  // namespace korvel::tools::doveadm

#endif  // KORVEL_TOOLS_DOVEADM_DOVEADM_H_
