#include "maildir/store.h"

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "common/fields.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace korvel::tools {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

template <class Line>
void EachLine(std::string_view text, Line&& line) {
  for (std::size_t number = 1; !text.empty(); ++number) {
    std::size_t end = text.find('\n');
    line(text.substr(0, end), number);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// A uid or gid: 4294967295 is chown's "leave it", and nothing above
// fits the system's 32 bits.
bool Number(std::string_view text, long long& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 4294967294LL;
}

// A login as the listings give it: in code page 437; false, and the
// login's bytes, where the code page lacks a character of it.
bool LoginAsListed(std::string_view login, std::string& bytes) {
  if (Utf8ToCp437(login, bytes)) return true;
  bytes = std::string(login);
  return false;
}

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

// The listing's name column of a name: its first 20 characters, trimmed,
// in capitals; korvel tells names apart by no more.
std::string ColumnKey(std::string_view name) { return DosUpper(Trim(name.substr(0, 20))); }

}  // namespace

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    words.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

bool ParseStoreSettings(std::string_view text, StoreSettings& settings, std::string& error) {
  bool sound = true;
  long long seconds = 0;
  EachLine(text, [&](std::string_view raw, std::size_t number) {
    std::string_view line = Trim(raw);
    if (!sound || line.empty() || line[0] == '#') return;
    std::size_t equals = line.find('=');
    std::string key =
        equals == std::string_view::npos ? "" : DosUpper(Trim(line.substr(0, equals)));
    std::string value(equals == std::string_view::npos ? "" : Trim(line.substr(equals + 1)));
    auto names = [&] {
      std::vector<std::string> list;
      for (const std::string& name : Split(value, ',')) {
        if (!Trim(name).empty()) list.emplace_back(Trim(name));
      }
      return list;
    };
    if (key == "DOMAIN") {
      settings.domain = value;
    } else if (key == "USERS") {
      settings.users = value;
    } else if (key == "SECRET") {
      settings.secret = value;
    } else if (key == "MAIL") {
      settings.mail = value;
    } else if (key == "LAYOUT" && (SameDosName(value, "maildir++") || SameDosName(value, "fs"))) {
      settings.fs_layout = SameDosName(value, "fs");
    } else if (key == "SENT" && !names().empty()) {
      settings.sent = names();
    } else if (key == "TRASH" && !names().empty()) {
      settings.trash = names();
    } else if (key == "POSTMASTER" && !value.empty()) {
      settings.postmaster = value;
    } else if (key == "DELIVER") {
      settings.deliver = SplitWords(value);
    } else if (key == "TIMEOUT" && Number(value, seconds) && seconds >= 1 && seconds <= 86400) {
      settings.timeout = static_cast<int>(seconds);
    } else {
      sound = false;
      error = "line " + std::to_string(number) + ": " +
              (key.empty() ? "not a setting" : "cannot take \"" + std::string(line) + "\"");
    }
  });
  if (sound && (settings.domain.empty() || settings.users.empty() || settings.secret.empty() ||
                settings.mail.empty())) {
    error = settings.domain.empty() ? "no domain set" : "a setting without its value";
    sound = false;
  }
  return sound;
}

std::vector<User> ParseUserDirectory(std::string_view text, std::string_view domain,
                                     std::vector<std::string>& problems) {
  std::vector<User> users;
  std::unordered_set<std::string> logins;
  EachLine(text, [&](std::string_view raw, std::size_t number) {
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (Trim(line).empty() || line[0] == '#') return;
    std::vector<std::string> fields = Split(line, ':');
    fields.resize(std::max<std::size_t>(fields.size(), 6));
    User user;
    user.login = fields[0];
    std::size_t at = user.login.find('@');
    user.name = user.login.substr(0, at);
    auto trouble = [&](const std::string& what) {
      problems.push_back("line " + std::to_string(number) + ": " + what);
    };
    if (user.name.empty()) return trouble("no login");
    if (at != std::string::npos && !SameDosName(user.login.substr(at + 1), domain)) return;
    // A login is the name a mailbox is listed under where it has no usable
    // full name: held to the same rules, so that no line of the user
    // directory can end, split or shift a listing's row.
    if (std::string why = Unlistable(user.login); !why.empty()) {
      return trouble("the login " + user.login + " holds " + why + "; left out");
    }
    std::string listed;
    if (!LoginAsListed(user.name, listed)) {
      return trouble("the login " + user.login + " has characters code page 437 lacks; left out");
    }
    if (Trim(listed).size() != listed.size()) {
      return trouble("the login \"" + user.login + "\" begins or ends with a blank; left out");
    }
    if ((!fields[2].empty() && !Number(fields[2], user.uid)) ||
        (!fields[3].empty() && !Number(fields[3], user.gid))) {
      return trouble("the uid or gid of " + user.login + " is no number");
    }
    if (!logins.insert(DosUpper(user.name)).second) {
      return trouble(user.login + " is given twice");
    }
    user.full_name = Trim(std::string_view(fields[4]).substr(0, fields[4].find(',')));
    // A gecos that is no UTF-8 (Latin-1, say) gives no display name: it
    // would be labelled as what it is not.
    if (!IsUtf8(user.full_name)) user.full_name.clear();
    user.home = fields[5];
    users.push_back(std::move(user));
  });
  return users;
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

Found FindRecipientIn(std::string_view directory, std::string_view domain, std::string_view name,
                      const std::string& postmaster, User& user) {
  std::string_view trimmed = Trim(name);
  std::string wanted = SameDosName(trimmed, "Administrator") ? postmaster : std::string(trimmed);
  const std::string wanted_key = ColumnKey(wanted);
  // The fields a line is looked at by: its login, the login's name and
  // the full name in code page 437, as views into the line where it can.
  struct Fields {
    std::string_view login, name, full;
    std::string converted, converted_name;
  };
  auto fields_of = [](std::string_view line, Fields& fields) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t at = 0;
    std::string_view parts[6];
    for (int i = 0; i < 6; ++i) {
      std::size_t end = std::min(line.find(':', at), line.size());
      parts[i] = at <= line.size() ? line.substr(at, end - at) : std::string_view();
      at = end == line.size() ? line.size() + 1 : end + 1;
    }
    fields.login = parts[0];
    fields.name = parts[0].substr(0, parts[0].find('@'));
    // A login is looked at as it is listed.
    bool ascii_name = true;
    for (unsigned char c : fields.name) ascii_name = ascii_name && c < 128;
    if (!ascii_name) {
      LoginAsListed(fields.name, fields.converted_name);
      fields.name = fields.converted_name;
    }
    std::string_view gecos = Trim(parts[4].substr(0, parts[4].find(',')));
    bool ascii = true;
    for (unsigned char c : gecos) ascii = ascii && c < 128;
    if (ascii) {
      fields.full = gecos;
    } else {
      Utf8ToCp437(gecos, fields.converted);
      fields.full = fields.converted;
    }
  };
  auto column_is = [](std::string_view text, std::string_view key) {
    return SameDosName(Trim(text.substr(0, 20)), key);
  };
  // The lines of the users the answer can depend on: those that can match
  // the name, then those sharing the listing's columns with these, whose
  // count decides how these are listed, then every line of their logins.
  // Every user that shares a column counted is among them, and each is
  // read with the lines that decide whether it is left out, so the listed
  // names come out as over the whole directory.
  std::vector<std::string_view> lines;
  for (std::string_view rest = directory; !rest.empty();) {
    std::size_t end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  std::vector<bool> taken(lines.size());
  std::vector<std::string> columns;
  Fields fields;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    fields_of(lines[i], fields);
    if (column_is(fields.name, wanted_key) || column_is(fields.full, wanted_key) ||
        SameDosName(fields.login, wanted)) {
      taken[i] = true;
      if (!Trim(fields.full).empty()) columns.push_back(ColumnKey(fields.full));
      columns.push_back(ColumnKey(fields.name));
    }
  }
  if (!columns.empty()) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (taken[i]) continue;
      fields_of(lines[i], fields);
      for (const std::string& column : columns) {
        if (column_is(fields.name, column) || column_is(fields.full, column)) taken[i] = true;
      }
    }
  }
  // And every line of a login taken: the first of a login's lines is the
  // user, the later ones are left out.
  std::vector<std::string> logins;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!taken[i]) continue;
    fields_of(lines[i], fields);
    logins.emplace_back(fields.name);
  }
  std::string chosen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!taken[i] && !logins.empty()) {
      fields_of(lines[i], fields);
      for (const std::string& login : logins) {
        if (SameDosName(fields.name, login)) taken[i] = true;
      }
    }
    if (taken[i]) chosen.append(lines[i]).append("\n");
  }
  std::vector<std::string> problems;
  std::vector<User> users = ParseUserDirectory(chosen, domain, problems);
  AssignListedNames(users);
  std::size_t index = 0;
  Found found = FindRecipient(users, name, postmaster, index);
  if (found == Found::kOne) user = users[index];
  return found;
}

std::string Expand(std::string_view pattern,
                   std::initializer_list<std::pair<char, std::string_view>> values) {
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      text += pattern[i];
      continue;
    }
    if (pattern[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    std::string_view replaced = pattern.substr(i, 2);  // an unknown letter stays with its "%"
    for (const auto& [letter, value] : values) {
      if (letter == pattern[i + 1]) replaced = value;
    }
    text += replaced;
    ++i;
  }
  return text;
}

std::string MailDirectoryOf(const StoreSettings& settings, const User& user) {
  return Expand(settings.mail,
                {{'n', user.name}, {'u', user.login}, {'d', settings.domain}, {'h', user.home}});
}

namespace {

// The length of the UTF-8 character at `at`, its value in `code`; 0 for
// bytes that are none.
std::size_t Utf8Length(std::string_view text, std::size_t at, char32_t& code) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  int extra = lead < 0x80         ? 0
              : (lead >> 5) == 6  ? 1
              : (lead >> 4) == 14 ? 2
              : (lead >> 3) == 30 ? 3
                                  : -1;
  if (extra < 0 || static_cast<std::size_t>(extra) > text.size() - at - 1) return 0;
  code = extra == 0 ? lead : extra == 1 ? lead & 0x1f : extra == 2 ? lead & 0x0f : lead & 0x07;
  for (int k = 1; k <= extra; ++k) {
    unsigned char next = static_cast<unsigned char>(text[at + k]);
    if ((next >> 6) != 2) return 0;
    code = code << 6 | (next & 0x3f);
  }
  // The shortest form only, and no surrogate or value past Unicode's end:
  // anything else would let two spellings stand for one name.
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (code < kLeast[extra] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
  return static_cast<std::size_t>(extra) + 1;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    std::size_t length = Utf8Length(text, i, code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool Utf8ToCp437(std::string_view text, std::string& bytes) {
  std::u16string wide;
  bool whole = true;
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    std::size_t length = Utf8Length(text, i, code);
    if (length == 0 || code > 0xffff) {
      whole = false;
      wide += u'?';
      i += length == 0 ? 1 : length;
      continue;
    }
    wide += static_cast<char16_t>(code);
    i += length;
  }
  bytes.clear();
  return Utf16ToCp437(wide, bytes) && whole;
}

}  // namespace korvel::tools
