#include "common/users.h"

#include <unordered_map>

#include "common/text.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace korvel::tools {
namespace {

// What a listed name may not hold: a byte that ends or splits a listing's
// line or row (CR, LF, tab, Ctrl-Z and the other controls), or the words
// korvel's checks take for a listing's header and end.
std::string Unlistable(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c < 32 || c == 127) return "a control character";
  }
  for (std::string_view words : {"Subtotal", "Mailbox Name"}) {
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

void AssignListedNames(std::vector<User>& users, std::vector<std::string>* problems) {
  std::vector<std::string> full(users.size()), login(users.size());
  std::unordered_map<std::string, int> keys;
  for (std::size_t i = 0; i < users.size(); ++i) {
    std::string bytes;
    bool whole = Utf8ToCp437(users[i].full_name, bytes) && !bytes.empty() && bytes.size() <= 50;
    whole = whole && Unlistable(bytes).empty();
    if (whole) full[i] = bytes, ++keys[ColumnKey(bytes)];
    LoginAsListed(users[i].name, login[i]);
    ++keys[ColumnKey(login[i])];
  }
  std::unordered_map<std::string, int> listed;
  for (std::size_t i = 0; i < users.size(); ++i) {
    // The login itself counts once among the keys when the full name
    // shares it, as "bob" listed as "Bob".
    int own = ColumnKey(full[i]) == ColumnKey(login[i]) ? 2 : 1;
    bool listed_in_full = !full[i].empty() && keys[ColumnKey(full[i])] == own;
    users[i].listed = listed_in_full ? full[i] : login[i];
    ++listed[ColumnKey(users[i].listed)];
  }
  // Logins that share the listing's 20 columns: korvel could warn neither
  // by its row, so neither is listed.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (listed[ColumnKey(users[i].listed)] > 1) {
      if (problems != nullptr) {
        problems->push_back("the login " + users[i].login +
                            " shares the listing's first 20 characters with another; left out");
      }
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
  std::string wanted = SameDosName(name, "Administrator") ? postmaster : std::string(name);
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
