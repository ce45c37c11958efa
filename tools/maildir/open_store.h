#ifndef KORVEL_TOOLS_MAILDIR_OPEN_STORE_H_
#define KORVEL_TOOLS_MAILDIR_OPEN_STORE_H_

// What every Maildir program does first: every command starts
// "PROGRAM domain password root ...". The root is found whatever the case
// korvel gives it in; its korvel-maildir.conf is read and must name the
// domain (compared without regard to case); the password must match the
// store's secret, whose file must be an ordinary file that no one but its
// owner may read or write (mode 0600 or 0400); the user directory is read.
// The settings file and the user directory (they name the command IMPORT
// runs and where mail goes) must belong to this user or root and be
// writable by their owner alone; the secret, readable by its owner alone.
// Each is opened once, no link followed, checked on that descriptor and
// read from it, and must lie in a directory that only its owner, this user
// or root, may write.
// Any failure is said on standard error, prefixed by the program's name,
// and gives nothing, so that the program writes no listing and exits 1.

#include <optional>
#include <string>
#include <vector>

#include "maildir/store.h"

namespace korvel::tools {

struct Store {
  std::string root;  // as found on the disk
  StoreSettings settings;
  std::vector<User> users;  // with their listed names, unless not asked for
  std::string directory;    // else the user directory's text
  bool troubled = false;    // a line of the user directory was left out

  // A path of the settings (users, secret, mail) from the root.
  std::string FromRoot(const std::string& path) const;
  // The directory no link of `user`'s mail may lead out of: the root, or
  // the user's home where the Maildir lies by it.
  std::string BoundaryOf(const User& user) const;
  std::string MaildirOf(const User& user) const;
};

// Without `with_users` the user directory is kept as text (IMPORT looks
// up a few names in it, FindRecipientIn) and its lines are not checked.
std::optional<Store> OpenStore(const std::string& program, int argc, char** argv,
                               bool with_users = true);

// A problem, said on standard error as "PROGRAM: what", on one line: a
// control byte of `what` (it may quote a name from the store or the user
// directory) is written as \xNN, so that none reaches a terminal or log.
void Complain(const std::string& program, const std::string& what);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_MAILDIR_OPEN_STORE_H_
