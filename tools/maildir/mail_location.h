// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILDIR_MAIL_LOCATION_H_
#define KORVEL_TOOLS_MAILDIR_MAIL_LOCATION_H_

// Where a user's mail lies, by the `mail` setting: %n the login without
// its domain, %u the login as the passwd-file gives it, %d the domain, %h
// the user's home; relative to the store's root unless it begins with "/"
// or %h.

#include <string>

#include "common/users.h"
#include "maildir/settings.h"

namespace korvel::tools::maildir {

struct MailLocation {
  // The directory no link on the way to the Maildir may lead out of: the
  // root, or the user's home where the Maildir lies by it.
  std::string boundary;
  std::string maildir;
};

// `root` is the store's root as found on the disk.
MailLocation LocateMail(const StoreSettings& settings, const std::string& root, const User& user);

// A path of the settings (users, secret) from the root.
std::string FromRoot(const std::string& root, const std::string& path);

}  // namespace korvel::tools::maildir

#endif  // KORVEL_TOOLS_MAILDIR_MAIL_LOCATION_H_
