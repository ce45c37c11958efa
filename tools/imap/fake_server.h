// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_IMAP_FAKE_SERVER_H_
#define KORVEL_TOOLS_IMAP_FAKE_SERVER_H_

// An IMAP server that answers from memory, as server.h asks one: for the
// store's tests. Its clock is kNow.

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imap/server.h"

namespace korvel::tools::imap {

// Plays an IMAP server from maps a test fills in before the store asks its questions. FakeServer
// answers for the administrator and As opens a FakeSession for one login, which reads the same
// maps through a reference, so the server must outlive its sessions. Ages are counted back from
// the fixed kNow, which keeps results the same on any day.
struct FakeMessage {
  long long size = 0, arrived = 0, saved = 0, sent = 0;
};

struct FakeFolder {
  std::string name, shown;
  bool sent = false, trash = false;  // SPECIAL-USE
  std::vector<FakeMessage> messages;
};

class FakeServer : public Server {
 public:
  static constexpr long long kNow = 2000000000;

  std::vector<std::string> users;                            // the administrator's LIST, in order
  std::map<std::string, std::vector<FakeFolder>> mailboxes;  // by login
  bool lists_all = true;  // answers the administrator's LIST-STATUS of every user
  bool reachable = true;
  std::set<std::string> refused;  // logins whose mailbox neither they nor the administrator reach
  std::map<std::string, std::vector<std::string>> appended;  // by login
  std::atomic<int> sessions{0};  // sessions are asked from several threads

  // A login without an entry gets a shared empty list rather than a new map entry, so the method
  // stays const and the reference it returns stays valid.
  const std::vector<FakeFolder>& FoldersOf(const std::string& login) const {
    static const std::vector<FakeFolder> kNone;
    auto found = mailboxes.find(login);
    return found == mailboxes.end() ? kNone : found->second;
  }

  bool Reachable(const std::string&, std::string& problem) override {
    if (!reachable) problem = "imap://fake: Connection refused";
    return reachable;
  }
  bool ListUsers(const std::function<void(std::string_view)>& login,
                 std::string& problem) override {
    if (!Reachable("", problem)) return false;
    for (const std::string& user : users) login(user);
    return true;
  }
  bool AllFolders(const std::function<void(std::string_view, long long, long long)>& folder,
                  bool& offered, std::string& problem) override {
    // `offered` is set before the server is tried. An unreachable server returns false; one that
    // does not list everyone returns true with `offered` false and no folder reported.
    offered = lists_all;
    if (!Reachable("", problem) || !offered) return reachable;
    // Walks `mailboxes`, not `users`: a login that has no folders gets no call at all, and the
    // caller hears nothing of it here.
    for (const auto& [login, folders] : mailboxes) {
      if (refused.count(login)) continue;  // beyond the administrator's rights too
      for (const FakeFolder& one : folders) {
        long long size = 0;
        for (const FakeMessage& message : one.messages) size += message.size;
        folder(login, static_cast<long long>(one.messages.size()), size);
      }
    }
    return true;
  }
  std::unique_ptr<Session> As(const std::string& login, std::string& problem) override;
};

class FakeSession : public Session {
 public:
  FakeSession(FakeServer& server, std::string login) : server_(server), login_(std::move(login)) {}
  bool Folders(std::vector<Folder>& folders, std::string&) override {
    folders.clear();
    for (const FakeFolder& one : server_.FoldersOf(login_)) {
      // The counts start at 0 and are summed from the messages below; an empty `shown` falls back
      // to the folder's own name.
      Folder folder{one.name, one.shown.empty() ? one.name : one.shown, 0, 0, one.sent, one.trash};
      for (const FakeMessage& message : one.messages) {
        ++folder.messages;
        folder.size += message.size;
      }
      folders.push_back(folder);
    }
    // A login without folders still shows an empty INBOX, as that name is reserved for each user
    // in IMAP.
    if (folders.empty()) folders.push_back({"INBOX", "INBOX", 0, 0, false, false});
    return true;
  }
  bool Old(const Folder& folder, Age age, long long days, bool details, OldMessages& old,
           std::string&) override {
    old = OldMessages();
    for (const FakeFolder& one : server_.FoldersOf(login_)) {
      if (one.name != folder.name) continue;
      for (const FakeMessage& message : one.messages) {
        const long long when = age == Age::kSaved  ? message.saved
                               : age == Age::kSent ? message.sent
                                                   : message.arrived;
        // The limit itself is not old. With 10 days it is 2000000000 - 864000 = 1999136000: a
        // message of that second is passed over, one a second earlier is counted.
        if (when >= FakeServer::kNow - days * 86400) continue;
        ++old.count;
        // Without details only the count is filled; bytes and oldest stay as OldMessages sets
        // them.
        if (!details) continue;
        old.bytes += message.size;
        // An `oldest` of 0 stands for none found yet, so the first old message sets it.
        if (old.oldest == 0 || when < old.oldest) old.oldest = when;
      }
    }
    return true;
  }
  // Kept in `appended` for the test to look at; the folders do not change, so later counts stay
  // the same.
  bool Append(const std::string& mail, std::string&) override {
    server_.appended[login_].push_back(mail);
    return true;
  }

 private:
  FakeServer& server_;
  std::string login_;
};

// Defined here because it needs FakeSession whole. The session is counted before any check, so
// `sessions` holds attempts, refused ones included; a failure gives null and a problem.
inline std::unique_ptr<Session> FakeServer::As(const std::string& login, std::string& problem) {
  ++sessions;
  if (!Reachable("", problem)) return nullptr;
  if (refused.count(login)) {
    problem = "imap://fake refused the login of " + login + " by admin";
    return nullptr;
  }
  return std::make_unique<FakeSession>(*this, login);
}

}  // namespace korvel::tools::imap

#endif  // KORVEL_TOOLS_IMAP_FAKE_SERVER_H_
