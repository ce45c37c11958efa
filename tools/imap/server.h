// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_IMAP_SERVER_H_
#define KORVEL_TOOLS_IMAP_SERVER_H_

// The questions the IMAP store asks of its server, and how they reach
// it: over IMAP, as the administrator or as each user (imap_server.cc), or
// from memory in the store's tests. Each answer that fails says why; no
// failure is ever taken for an empty mailbox.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imap/settings.h"

namespace korvel::tools::imap {

// One folder of a user's, as a session as the user lists it.
struct Folder {
  std::string name;   // as the server names it (modified UTF-7 as sent)
  std::string shown;  // as its user reads it, UTF-8
  long long messages = 0, size = 0;
  bool sent = false, trash = false;  // SPECIAL-USE's \Sent and \Trash
};

// The old messages of one folder: how many, their bytes and the time of
// the oldest (seconds since 1970; bytes and oldest only where asked).
struct OldMessages {
  long long count = 0, bytes = 0, oldest = 0;
};

class Session {
 public:
  virtual ~Session() = default;
  // Every folder that can hold messages, INBOX first, each with its
  // messages and size.
  virtual bool Folders(std::vector<Folder>& folders, std::string& problem) = 0;
  // The messages of `folder` older than `days`, by the clock `age` says;
  // with `details`, their bytes and the oldest too.
  virtual bool Old(const Folder& folder, Age age, long long days, bool details, OldMessages& old,
                   std::string& problem) = 0;
  // Appends the Internet message `mail` to the user's INBOX.
  virtual bool Append(const std::string& mail, std::string& problem) = 0;
};

class Server {
 public:
  virtual ~Server() = default;
  // Whether the server can be asked: the administrator's session (for
  // `login` ""), or a session as `login`, can be had; false, with why
  // (the server cannot be reached, refuses the login), before anything
  // is asked of every user.
  virtual bool Reachable(const std::string& login, std::string& problem) = 0;
  // The logins of the users' hierarchy in the administrator's view
  // (Cyrus's user/NAME), in the server's order.
  virtual bool ListUsers(const std::function<void(std::string_view login)>& login,
                         std::string& problem) = 0;
  // Every folder of every user, its messages and size, in the
  // administrator's one LIST; `offered` false, and nothing asked, where
  // the server does not answer so (then each user is asked alone).
  virtual bool AllFolders(
      const std::function<void(std::string_view login, long long messages, long long size)>& folder,
      bool& offered, std::string& problem) = 0;
  // A session as `login`. Called from several threads at once.
  virtual std::unique_ptr<Session> As(const std::string& login, std::string& problem) = 0;
};

// The server `settings` names, reached with the administrator's
// `password`.
std::unique_ptr<Server> ServerOver(const StoreSettings& settings, const std::string& password);

}  // namespace korvel::tools::imap

#endif  // KORVEL_TOOLS_IMAP_SERVER_H_
