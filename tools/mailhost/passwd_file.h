// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_PASSWD_FILE_H_
#define KORVEL_TOOLS_MAILHOST_PASSWD_FILE_H_

// The mail host's user directory, a passwd-file as Dovecot reads it:
// "login:password:uid:gid:gecos:home:..." lines, the full name the gecos
// field up to its first comma.

#include <cstddef>
#include <functional>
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

// One line of a passwd-file, numbered `number`, as ParsePasswdFile reads
// it: kUser with the user, kProblem with the problem ("line N: ..."), or
// kNothing (a comment, an empty line, another domain's user). Whether the
// login was given before is not looked at.
enum class LineIs { kNothing, kProblem, kUser };
LineIs ReadPasswdLine(std::string_view line, std::size_t number, std::string_view domain,
                      User& user, std::string& problem);

// Reads the lines of a user directory from its start, `line(text, number)`
// for each as EachLine gives them; false, with the reason in the string,
// when it cannot.
using ReadLines =
    std::function<bool(const std::function<void(std::string_view, std::size_t)>&, std::string&)>;

// The users ParsePasswdFile and AssignListedNames give, listed, each handed
// to `each` in turn, without holding them: the directory is read (by
// `read`, the same text each time) two to four times, and about 60 bytes a
// user are held. Every problem the two would describe is said through
// `problem`, in their order, before the first user is given. False, with
// the reason in `failure`, when a reading fails or the directory changed
// between readings: the users given are then no whole directory.
bool EachPasswdUser(const ReadLines& read, std::string_view domain,
                    const std::function<void(const std::string&)>& problem,
                    const std::function<void(const User&)>& each, std::string& failure);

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
