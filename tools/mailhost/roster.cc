// SPDX-License-Identifier: MIT
#include "mailhost/roster.h"

#include <algorithm>

#include "mailhost/passwd_file.h"
#include "platform/dos_names.h"
#include "system/files.h"

namespace korvel::tools::mailhost {

// Packs a server's logins end to end with 32-bit offsets, and works out which of them are listed.
// Take filters each login and Add stores it; once they are all in, DropGivenTwice marks the later
// ones of each name, full names come from PasswdFullNames or SetFullName, and Settle hands the
// users to ListedNames and gives out the problems. A user is known by its index throughout, so a
// dropped one keeps its place. Full names must wait for the last login, since SetFullName sizes
// their offsets once, at its first call.
bool UpperLess(std::string_view a, std::string_view b) {
  auto up = [](char c) {
    // Only a to z are folded ('t', 116, becomes 'T', 84). As unsigned char, bytes from 0x80 up
    // sort after ASCII whether or not char is signed.
    return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
  };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return up(x) < up(y); });
}

void Roster::Take(std::string_view login, const std::string& domain) {
  if (login.empty()) {
    // A refused login gets no index, so it takes the place just before the next user kept: with
    // one user held it is 2, ahead of that next user's own 3.
    problems_.emplace_back(2 * size(), "an empty login; left out");
    return;
  }
  std::size_t at = login.find('@');
  std::string_view name = login.substr(0, at);
  // The domain is compared without regard to case here, but Add takes it off only when it matches
  // byte for byte.
  if (at != std::string_view::npos && !SameDosName(login.substr(at + 1), domain)) {
    return;  // another domain's
  }
  if (std::string why = LoginProblem(login, name); !why.empty()) {
    problems_.emplace_back(2 * size(), why);
    return;
  }
  if (login.front() == '-' || login.find_first_of("*?%") != std::string_view::npos) {
    problems_.emplace_back(2 * size(), "the login " + std::string(login) +
                                           " would be read by doveadm as an option or a mask; "
                                           "left out");
    return;
  }
  Add(login, domain);
}

void Roster::Add(std::string_view login, const std::string& domain) {
  std::size_t at = login.find('@');
  bool own = at != std::string_view::npos && login.substr(at + 1) == domain;
  std::string_view stored = own ? login.substr(0, at) : login;
  // An offset has 31 bits, the top one being the kOwn flag. A login that would pass them is not
  // added, and only too_large() tells of it.
  if (logins_.size() + stored.size() + 1 >= kOwn) {
    too_large_ = true;
    return;
  }
  at_.push_back(static_cast<std::uint32_t>(logins_.size()) | (own ? kOwn : 0));
  // Stored makes its view from a bare pointer, so the NUL is what ends each login.
  logins_.append(stored).push_back('\0');
  dropped_.push_back(false);
}

std::string Roster::Login(std::size_t i, const std::string& domain) const {
  std::string login(Stored(i));
  if (own_domain(i)) login += "@" + domain;
  return login;
}

void Roster::SetFullName(std::size_t i, std::string_view name) {
  if (name.empty() || names_.size() + name.size() + 1 >= kOwn) return;
  // Made at the first name, so a roster without full names spends nothing on them. Offsets stay
  // below kOwn and can never equal kNone.
  if (name_at_.empty()) name_at_.assign(size(), kNone);
  name_at_[i] = static_cast<std::uint32_t>(names_.size());
  names_.append(name).push_back('\0');
}

User Roster::At(std::size_t i, const std::string& domain) const {
  User user;
  user.login = Login(i, domain);
  user.name = std::string(Name(i));
  user.full_name = std::string(FullName(i));
  return user;
}

void Roster::DropGivenTwice(const std::string& domain) {
  logins_.shrink_to_fit();
  at_.shrink_to_fit();
  // Logins alike but for case side by side, in their order.
  std::vector<std::uint32_t> by_name(size());
  for (std::size_t i = 0; i < by_name.size(); ++i) by_name[i] = static_cast<std::uint32_t>(i);
  // Stable, so that the first of each run of like names is the one given earliest, which is the
  // one kept.
  std::stable_sort(by_name.begin(), by_name.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return UpperLess(Name(a), Name(b)); });
  for (std::size_t k = 1, first = 0; k < by_name.size(); ++k) {
    if (!SameDosName(Name(by_name[k]), Name(by_name[k - 1]))) {
      first = k;
      continue;
    }
    dropped_[by_name[k]] = true;
    if (Stored(by_name[k]) == Stored(by_name[first]) &&
        own_domain(by_name[k]) == own_domain(by_name[first])) {
      if (twins_.empty()) twins_.assign(size(), false);
      twins_[by_name[first]] = true;
    } else {
      problems_.emplace_back(2 * std::size_t{by_name[k]} + 1,
                             Login(by_name[k], domain) + " is given twice; left out");
    }
  }
}

void Roster::Settle(ListedNames& listed, const std::string& domain,
                    std::vector<std::string>& problems) {
  names_.shrink_to_fit();
  for (std::size_t i = 0; i < size(); ++i) {
    // A dropped user still takes an empty place in `listed`, so that index i means the same user
    // in both.
    listed.Add(dropped(i) ? User() : At(i, domain));
    if (dropped(i)) listed.Drop(i);
  }
  bool shared = listed.Decide() > 0;
  // Duplicates are found after all refusals, so the places put them back among each other; stable
  // keeps problems of one place in the order they were said.
  std::stable_sort(problems_.begin(), problems_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& line : problems_) problems.push_back(std::move(line.second));
  // The swap frees the memory, where clear() would keep the room.
  std::vector<std::pair<std::size_t, std::string>>().swap(problems_);
  for (std::size_t i = 0; shared && i < size(); ++i) {
    User user = At(i, domain);
    if (!dropped(i) && !listed.Listed(i, user)) problems.push_back(SharedColumnsProblem(user));
  }
}

bool PasswdFullNames(Roster& roster, const std::string& path, const std::string& domain,
                     std::string& problem) {
  system::Descriptor file;
  if (!system::OpenOwnFile(path, system::FileRule::kSetting, file, problem)) return false;
  std::vector<std::uint32_t> by_name(roster.size());
  for (std::size_t i = 0; i < by_name.size(); ++i) by_name[i] = static_cast<std::uint32_t>(i);
  std::sort(by_name.begin(), by_name.end(), [&](std::uint32_t x, std::uint32_t y) {
    return UpperLess(roster.Name(x), roster.Name(y));
  });
  // A user or a name itself, for the search by name.
  struct ByName {
    const Roster& roster;
    // equal_range compares a user with the name and the name with a user, hence the two overloads.
    bool operator()(std::uint32_t x, std::string_view y) const {
      return UpperLess(roster.Name(x), y);
    }
    bool operator()(std::string_view x, std::uint32_t y) const {
      return UpperLess(x, roster.Name(y));
    }
  };
  std::vector<bool> name_seen(roster.size());
  return system::ReadLinesOf(
      file.fd(), path,
      [&](std::string_view line, std::size_t number) {
        User entry;
        std::string why;
        if (ReadPasswdLine(line, number, domain, entry, why) != LineIs::kUser) return;
        auto [first, last] = std::equal_range(by_name.begin(), by_name.end(),
                                              std::string_view(entry.name), ByName{roster});
        if (first == last || name_seen[*first]) return;  // none of ours, or given twice
        for (auto it = first; it != last; ++it) {
          // The whole range is marked, whether or not the login matches, so looking at its first
          // user is enough to pass over a later line of that name.
          name_seen[*it] = true;
          // The range was found by name alone, so the login is compared with its domain too.
          if (!roster.dropped(*it) && SameDosName(roster.Login(*it, domain), entry.login)) {
            roster.SetFullName(*it, entry.full_name);
          }
        }
      },
      problem);
}

}  // namespace korvel::tools::mailhost
