// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_ROSTER_H_
#define KORVEL_TOOLS_MAILHOST_ROSTER_H_

// The users as a store that asks a server for them holds them (doveadm,
// an IMAP server): each login once, end to end, without the store's
// domain where it ends in that byte for byte, and each full name; a few
// dozen bytes a user where a User is a few hundred, so that CHKSTAT and
// EXPORT hold about 100 bytes a user. The logins are taken in the
// server's order and read by the rules of a passwd-file's
// (mailhost/passwd_file.h): another domain's left out, one that no listing
// could carry or that was given before left out and said; then listed by
// the listed-name rules (common/users.h). A login that a server would
// read as an option (a leading "-") or a mask ("*", "?", "%": doveadm's,
// an IMAP LIST's) is left out and said too: it would stand for other
// users. A login given twice byte for byte (two userdbs holding one user)
// is one user, whose mailbox the server may answer for twice.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/users.h"

namespace korvel::tools::mailhost {

class Roster {
 public:
  // The userdb's next login.
  void Take(std::string_view login, const std::string& domain);
  // Once every login is taken: each whose name came before is dropped,
  // said unless its login is the earlier one's byte for byte, and the room
  // the logins grew into let go.
  void DropGivenTwice(const std::string& domain);
  // Whether the user's login was given more than once.
  bool twin(std::size_t i) const { return !twins_.empty() && twins_[i]; }
  // A problem of the user's, said in its place.
  void Say(std::size_t i, std::string why) { problems_.emplace_back(2 * i + 1, std::move(why)); }
  // Once the full names are set: `listed` decided over the users, and
  // every problem, in the order of the userdb, in `problems`.
  void Settle(ListedNames& listed, const std::string& domain, std::vector<std::string>& problems);

  std::size_t size() const { return at_.size(); }
  bool too_large() const { return too_large_; }

  // The login as held, and whether the store's domain was taken off it.
  std::string_view Stored(std::size_t i) const {
    return std::string_view(logins_.data() + (at_[i] & ~kOwn));
  }
  bool own_domain(std::size_t i) const { return (at_[i] & kOwn) != 0; }
  std::string Login(std::size_t i, const std::string& domain) const;
  std::string_view Name(std::size_t i) const {
    std::string_view stored = Stored(i);
    return stored.substr(0, stored.find('@'));
  }

  void SetFullName(std::size_t i, std::string_view name);
  std::string_view FullName(std::size_t i) const {
    if (name_at_.empty() || name_at_[i] == kNone) return "";
    return std::string_view(names_.data() + name_at_[i]);
  }

  bool dropped(std::size_t i) const { return dropped_[i]; }
  User At(std::size_t i, const std::string& domain) const;

 private:
  static constexpr std::uint32_t kOwn = 0x80000000u, kNone = 0xffffffffu;
  void Add(std::string_view login, const std::string& domain);
  std::string logins_, names_;
  std::vector<std::uint32_t> at_, name_at_;
  std::vector<bool> dropped_, twins_;
  bool too_large_ = false;
  // Each problem with its place: 2n before the n-th user, 2n+1 for it.
  std::vector<std::pair<std::size_t, std::string>> problems_;
};

// Whether `a` comes before `b` with their letters in capitals, as DOS
// compares names.
bool UpperLess(std::string_view a, std::string_view b);

// Gives each user of `roster` the full name of its login's line in the
// passwd-file `path` (the store's own file, read as its owner left it):
// the file's users as ParsePasswdFile reads them, read line by line, the
// users found by name. False, with why, when the file cannot be read.
bool PasswdFullNames(Roster& roster, const std::string& path, const std::string& domain,
                     std::string& problem);

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_ROSTER_H_
