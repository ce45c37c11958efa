// SPDX-License-Identifier: MIT
#include "maildir/settings.h"

#include "platform/dos_names.h"

namespace korvel::tools::maildir {

bool ParseStoreSettings(std::string_view text, StoreSettings& settings, std::string& error) {
  // Takes the keys only this kind of store has. A layout other than the two falls to the last
  // branch like an unknown key, so "layout = mbox" is refused.
  auto own = [&](const std::string& key, const std::string& value) {
    if (key == "USERS") {
      settings.users = value;
    } else if (key == "MAIL") {
      settings.mail = value;
    } else if (key == "LAYOUT" && (SameDosName(value, "maildir++") || SameDosName(value, "fs"))) {
      settings.fs_layout = SameDosName(value, "fs");
    } else {
      return false;
    }
    return true;
  };
  if (!mailhost::ParseHostSettings(text, settings, own, error)) return false;
  // Keys left out keep their defaults, so an empty value here was written as such, as in "mail =".
  if (settings.users.empty() || settings.mail.empty()) {
    error = "a setting without its value";
    return false;
  }
  return true;
}

}  // namespace korvel::tools::maildir
