// SPDX-License-Identifier: MIT
#include "common/users.h"

#include <algorithm>

#include "common/text.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "protocol/files.h"

namespace korvel::tools {
namespace {

// What a listed name may not hold: a byte that ends or splits a listing's
// line or row (CR, LF, tab, Ctrl-Z and the other controls), or the words
// korvel's checks take for a listing's header and end.
std::string Unlistable(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c < 32 || c == 127) return "a control character";
  }
  for (std::string_view words : {protocol::kListingEnd, protocol::kListingHeader}) {
    if (bytes.find(words) != std::string_view::npos) return "\"" + std::string(words) + "\"";
  }
  return "";
}

}  // namespace

bool LoginAsListed(std::string_view login, std::string& bytes) {
  if (Utf8ToCp437(login, bytes)) return true;
  bytes = std::string(login);
  return false;
}

std::string ColumnKey(std::string_view name) { return DosUpper(Trim(name.substr(0, 20))); }

std::string LoginProblem(std::string_view login, std::string_view name) {
  std::string shown(login);
  if (std::string why = Unlistable(login); !why.empty()) {
    return "the login " + shown + " holds " + why + "; left out";
  }
  std::string listed;
  if (!LoginAsListed(name, listed)) {
    return "the login " + shown + " has characters code page 437 lacks; left out";
  }
  if (Trim(listed).size() != listed.size()) {
    return "the login \"" + shown + "\" begins or ends with a blank; left out";
  }
  return "";
}

namespace {

// A user's full name as it can be listed, in code page 437: whole, at most
// 50 characters, none a control nor the listing's words; "" where not.
std::string ListableFullName(const User& user) {
  std::string bytes;
  bool whole = Utf8ToCp437(user.full_name, bytes) && !bytes.empty() && bytes.size() <= 50;
  return whole && Unlistable(bytes).empty() ? bytes : "";
}

// Runs of keys that share the columns: `each(first, last)` for each.
template <class Keys, class Each>
void EachRun(const Keys& keys, Each&& each) {
  for (std::size_t first = 0; first < keys.size();) {
    std::size_t last = first + 1;
    while (
        last < keys.size() && keys[last].size() == keys[first].size() &&
        std::equal(keys[first].bytes, keys[first].bytes + keys[first].size(), keys[last].bytes)) {
      ++last;
    }
    each(first, last);
    first = last;
  }
}

}  // namespace

void ListedNames::Add(const User& user) {
  auto key_of = [&](const std::string& name, std::uint8_t of) {
    std::string column = ColumnKey(name);
    Key key{};
    std::copy(column.begin(), column.end(), key.bytes);
    key.size_of = static_cast<std::uint8_t>(column.size() | (of << 5));
    const auto user = static_cast<std::uint32_t>(states_.size());
    std::memcpy(key.user_bytes, &user, sizeof user);
    return key;
  };
  std::string login;
  LoginAsListed(user.name, login);
  Key by_login = key_of(login, kLogin);
  std::string full = ListableFullName(user);
  if (!full.empty()) {
    Key by_full = key_of(full, kFull);
    // The login counts once beside the full name where the two share the
    // columns, as "bob" listed as "Bob": one key of both.
    if (std::string_view(by_full.bytes, by_full.size()) ==
        std::string_view(by_login.bytes, by_login.size())) {
      by_login.size_of |= static_cast<std::uint8_t>(kFull << 5);
    } else {
      keys_.push_back(by_full);
    }
  }
  keys_.push_back(by_login);
  states_.push_back(kByLogin);
  sorted_ = false;
}

void ListedNames::Sort() {
  if (sorted_) return;
  std::sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) {
    std::string_view left(a.bytes, a.size()), right(b.bytes, b.size());
    return left != right ? left < right : a.user() < b.user();
  });
  sorted_ = true;
}

std::vector<std::size_t> ListedNames::SharedLogins() {
  Sort();
  std::vector<std::size_t> shared;
  EachRun(keys_, [&](std::size_t first, std::size_t last) {
    std::size_t logins = 0;
    for (std::size_t k = first; k < last; ++k) logins += (keys_[k].of() & kLogin) != 0;
    if (logins < 2) return;
    for (std::size_t k = first; k < last; ++k) {
      if (keys_[k].of() & kLogin) shared.push_back(keys_[k].user());
    }
  });
  std::sort(shared.begin(), shared.end());
  return shared;
}

void ListedNames::Drop(std::size_t user) { states_[user] = kDropped; }

std::size_t ListedNames::Decide() {
  Sort();
  auto weight = [](const Key& key) {
    return ((key.of() & kFull) != 0) + ((key.of() & kLogin) != 0);
  };
  // A user is listed by its full name when no other user's full name or
  // login shares its columns: the run of its key is its own.
  EachRun(keys_, [&](std::size_t first, std::size_t last) {
    int count = 0;
    for (std::size_t k = first; k < last; ++k) {
      if (states_[keys_[k].user()] != kDropped) count += weight(keys_[k]);
    }
    for (std::size_t k = first; k < last; ++k) {
      const Key& key = keys_[k];
      if ((key.of() & kFull) && states_[key.user()] != kDropped && count == weight(key)) {
        states_[key.user()] = kByFullName;
      }
    }
  });
  // Those listed by logins that share the columns: korvel could warn
  // neither by its row. (A full name listed is a run of its own.)
  std::size_t left_out = 0;
  EachRun(keys_, [&](std::size_t first, std::size_t last) {
    std::size_t by_login = 0;
    for (std::size_t k = first; k < last; ++k) {
      by_login += (keys_[k].of() & kLogin) && states_[keys_[k].user()] == kByLogin;
    }
    if (by_login < 2) return;
    for (std::size_t k = first; k < last; ++k) {
      if ((keys_[k].of() & kLogin) && states_[keys_[k].user()] == kByLogin) {
        states_[keys_[k].user()] = kLeftOut;
        ++left_out;
      }
    }
  });
  std::deque<Key>().swap(keys_);
  return left_out;
}

bool ListedNames::Listed(std::size_t index, User& user) const {
  switch (states_[index]) {
    case kByFullName:
      user.listed = ListableFullName(user);
      return true;
    case kByLogin:
      LoginAsListed(user.name, user.listed);
      return true;
    default:
      return false;
  }
}

std::string SharedColumnsProblem(const User& user) {
  return "the login " + user.login +
         " shares the listing's first 20 characters with another; left out";
}

void AssignListedNames(std::vector<User>& users, std::vector<std::string>* problems) {
  ListedNames names;
  for (const User& user : users) names.Add(user);
  names.Decide();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (!names.Listed(i, users[i])) {
      if (problems != nullptr) problems->push_back(SharedColumnsProblem(users[i]));
      continue;
    }
    if (kept != i) users[kept] = std::move(users[i]);
    ++kept;
  }
  users.resize(kept);
}

Found FindRecipient(const std::vector<User>& users, std::string_view name,
                    const std::string& postmaster, std::size_t& index) {
  name = Trim(name);
  std::string wanted = SameDosName(name, protocol::kAdministrator) ? postmaster : std::string(name);
  auto pass = [&](auto&& matches) {
    int found = 0;
    for (std::size_t i = 0; i < users.size(); ++i) {
      if (matches(users[i])) ++found, index = i;
    }
    return found == 0 ? Found::kNone : found == 1 ? Found::kOne : Found::kSeveral;
  };
  Found found = pass([&](const User& user) { return SameDosName(user.listed, wanted); });
  if (found == Found::kNone) {
    found = pass([&](const User& user) {
      return SameDosName(user.login, wanted) || SameDosName(user.name, wanted);
    });
  }
  if (found == Found::kNone) {
    found = pass([&](const User& user) {
      std::string bytes;
      Utf8ToCp437(user.full_name, bytes);
      return !bytes.empty() && SameDosName(bytes, wanted);
    });
  }
  return found;
}

}  // namespace korvel::tools
