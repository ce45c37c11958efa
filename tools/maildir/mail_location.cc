// SPDX-License-Identifier: MIT
#include "maildir/mail_location.h"

#include "common/text.h"

namespace korvel::tools::maildir {

std::string FromRoot(const std::string& root, const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : root + "/" + path;
}

MailLocation LocateMail(const StoreSettings& settings, const std::string& root, const User& user) {
  // Judged on the raw setting, before Expand: only a leading %h can make the home the boundary,
  // not one further on.
  bool in_home = settings.mail.rfind("%h", 0) == 0;
  std::string path =
      Expand(settings.mail,
             {{'n', user.name}, {'u', user.login}, {'d', settings.domain}, {'h', user.home}});
  // A path by %h is kept as expanded; with an empty home the root stays the boundary.
  return {in_home && !user.home.empty() ? user.home : root, in_home ? path : FromRoot(root, path)};
}

}  // namespace korvel::tools::maildir
