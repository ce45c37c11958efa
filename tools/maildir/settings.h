// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILDIR_SETTINGS_H_
#define KORVEL_TOOLS_MAILDIR_SETTINGS_H_

// A Maildir store's settings, korvel-maildir.conf in its root (the data
// path, POPATH): those of every mail host's store (mailhost/
// host_settings.h; the secret by default "korvel-maildir.secret" in the
// root, the ledger "korvel-maildir.ledger" in the working directory), and
//   users      the passwd-file (passwd_file.h); default "users" in the root
//   mail       where a user's Maildir lies (mail_location.h); default
//              "%n/Maildir"
//   layout     "maildir++" (folders as .Sent beside cur/) or "fs" (Sent/)

#include <string>
#include <string_view>

#include "mailhost/host_settings.h"

namespace korvel::tools::maildir {

constexpr std::string_view kStoreSettingsFile = "korvel-maildir.conf";

struct StoreSettings : mailhost::HostSettings {
  StoreSettings() {
    secret = "korvel-maildir.secret";
    ledger = "korvel-maildir.ledger";
  }
  std::string users = "users";
  std::string mail = "%n/Maildir";
  bool fs_layout = false;
};

// False, with the line and what is wrong in `error`, for a line that is
// no setting, a key it does not know or a value it cannot take; the
// settings are then as far as they were read.
bool ParseStoreSettings(std::string_view text, StoreSettings& settings, std::string& error);

}  // namespace korvel::tools::maildir

#endif  // KORVEL_TOOLS_MAILDIR_SETTINGS_H_
