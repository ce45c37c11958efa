#ifndef KORVEL_TOOLS_MAILHOST_PASSWD_FILE_H_
#define KORVEL_TOOLS_MAILHOST_PASSWD_FILE_H_

// The mail host's user directory, a passwd-file as Dovecot reads it:
// "login:password:uid:gid:gecos:home:..." lines, the full name the gecos
// field up to its first comma.

#include <string>
#include <string_view>
#include <vector>

#include "common/users.h"

namespace korvel::tools::mailhost {

// The users of `domain` (compared without regard to case; a login without
// a domain belongs to every domain) in the order of the file, their full
// names in UTF-8 ("" where the gecos is none) and no listed names yet.
// Lines beginning with "#" and empty lines are skipped; a line without a
// login, with a login already given, with a uid or gid that is no number
// (or past 4294967294), or with a login that no listing could carry
// (LoginProblem) is left out and described in `problems`.
std::vector<User> ParsePasswdFile(std::string_view text, std::string_view domain,
                                  std::vector<std::string>& problems);

// FindRecipient's answer over the passwd-file `directory` as
// ParsePasswdFile and AssignListedNames read it, the user found given
// whole, without holding every user: only the lines of the users the
// answer can depend on are parsed (those whose name, login or full name
// could match, those sharing the listing's columns with them, and every
// line of their logins). A delivery so costs one pass over the text,
// however many users the directory holds.
Found FindRecipientIn(std::string_view directory, std::string_view domain, std::string_view name,
                      const std::string& postmaster, User& user);

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_PASSWD_FILE_H_
