// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_DOVEADM_FAKE_DOVEADM_H_
#define KORVEL_TOOLS_DOVEADM_FAKE_DOVEADM_H_

// A doveadm that answers from memory, as Dovecot would for the users and
// folders it is given: for the store's tests and its fuzzer. A question of
// every user iterates `users` as a userdb does, so that a login given
// twice is answered for twice.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "doveadm/doveadm.h"

namespace korvel::tools::doveadm {

struct FakeMessage {
  long long uid = 0, vsize = 0, date = 0;
};

struct FakeFolder {
  std::string name;
  std::vector<FakeMessage> messages;
};

class FakeDoveadm : public Doveadm {
 public:
  std::vector<std::string> users;                            // the userdb's logins, in order
  std::map<std::string, std::vector<FakeFolder>> mailboxes;  // by login; none: never logged in
  std::map<std::string, FieldValue> fields;                  // the name field, by login
  std::set<std::string> unreadable;                          // logins whose mailbox fails
  bool names_failures = true;  // as the command does; false: as the HTTP API
  bool fails = false;          // every question fails
  std::vector<Saving> saved;   // what Save was given
  int save_status = 0;

  bool Users(const std::function<void(std::string_view)>& login, std::string& problem) override {
    if (Failed(problem)) return false;
    for (const std::string& user : users) login(user);
    return true;
  }

  bool UserField(std::size_t count, const std::function<std::string(std::size_t)>& login,
                 const std::string&,
                 const std::function<void(std::size_t, const FieldValue&)>& value,
                 std::string& problem) override {
    if (Failed(problem)) return false;
    for (std::size_t i = 0; i < count; ++i) {
      auto found = fields.find(login(i));
      value(i, found == fields.end() ? FieldValue() : found->second);
    }
    return true;
  }

  bool Status(const std::string& login, const std::vector<std::string>& names,
              const std::function<void(const MailboxRow&)>& row, const Failures& failures,
              std::string& problem) override {
    if (Failed(problem)) return false;
    for (const std::string& user : Who(login)) {
      if (unreadable.count(user)) {
        if (!Unread(user, login, failures, problem)) return false;
        continue;
      }
      for (const FakeFolder& folder : Folders(user)) {
        if (!Asked(names, folder.name)) continue;
        long long vsize = 0;
        for (const FakeMessage& message : folder.messages) vsize += message.vsize;
        row({user, folder.name, static_cast<long long>(folder.messages.size()), vsize});
      }
    }
    return true;
  }

  bool Old(const std::string& login, const std::vector<std::string>& names, long long days, bool,
           const std::function<void(const MessageRow&)>& row, const Failures& failures,
           std::string& problem) override {
    if (Failed(problem)) return false;
    const long long before = kNow - days * 86400;
    for (const std::string& user : Who(login)) {
      if (unreadable.count(user)) {
        if (!Unread(user, login, failures, problem)) return false;
        continue;
      }
      for (const FakeFolder& folder : Folders(user)) {
        if (!Asked(names, folder.name)) continue;
        for (const FakeMessage& message : folder.messages) {
          if (message.date < before)
            row({user, folder.name, message.uid, message.vsize, message.date});
        }
      }
    }
    return true;
  }

  bool NamesFailedUsers() const override { return names_failures; }

  bool Probe(const std::vector<std::string>& logins, const Failures& failures,
             std::string& problem) override {
    if (Failed(problem)) return false;
    for (const std::string& login : logins) {
      if (unreadable.count(login)) failures.failed(login, "Permission denied");
    }
    return true;
  }

  void Save(std::vector<Saving>& savings) override {
    for (Saving& saving : savings) {
      saving.status = save_status;
      saved.push_back(saving);
    }
  }

  // The date the fake's ages count from.
  static constexpr long long kNow = 2000000000;

 private:
  bool Failed(std::string& problem) const {
    if (fails) problem = "doveadm exited with status 75";
    return fails;
  }
  std::vector<std::string> Who(const std::string& login) const {
    return login.empty() ? users : std::vector<std::string>{login};
  }
  const std::vector<FakeFolder>& Folders(const std::string& user) const {
    static const std::vector<FakeFolder> kNone;
    auto found = mailboxes.find(user);
    return found == mailboxes.end() ? kNone : found->second;
  }
  static bool Asked(const std::vector<std::string>& names, const std::string& folder) {
    for (const std::string& name : names) {
      if (name == "*" || name == folder) return true;
    }
    return false;
  }
  // A mailbox that cannot be read: named, where the transport names it,
  // and left out of the answer; else silently left out, as the HTTP API
  // does. A question of that one user fails.
  bool Unread(const std::string& user, const std::string& login, const Failures& failures,
              std::string& problem) const {
    if (!login.empty()) {
      problem = "Permission denied";
      return false;
    }
    if (names_failures && failures.known && failures.known(user)) {
      failures.failed(user, "Permission denied");
    }
    return true;
  }
};

}  // namespace korvel::tools::doveadm

#endif  // KORVEL_TOOLS_DOVEADM_FAKE_DOVEADM_H_
