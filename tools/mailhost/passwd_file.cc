// SPDX-License-Identifier: MIT
#include "mailhost/passwd_file.h"

#include <algorithm>
#include <unordered_set>

#include "common/text.h"
#include "mailhost/host_settings.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace korvel::tools::mailhost {

LineIs ReadPasswdLine(std::string_view line, std::size_t number, std::string_view domain,
                      User& user, std::string& problem) {
  if (Trim(line).empty() || line[0] == '#') return LineIs::kNothing;
  std::vector<std::string> fields = Split(line, ':');
  fields.resize(std::max<std::size_t>(fields.size(), 6));
  user = User();
  user.login = fields[0];
  std::size_t at = user.login.find('@');
  user.name = user.login.substr(0, at);
  auto trouble = [&](const std::string& what) {
    problem = "line " + std::to_string(number) + ": " + what;
    return LineIs::kProblem;
  };
  if (user.name.empty()) return trouble("no login");
  if (at != std::string::npos && !SameDosName(user.login.substr(at + 1), domain)) {
    return LineIs::kNothing;
  }
  if (std::string why = LoginProblem(user.login, user.name); !why.empty()) return trouble(why);
  if ((!fields[2].empty() && !IdNumber(fields[2], user.uid)) ||
      (!fields[3].empty() && !IdNumber(fields[3], user.gid))) {
    return trouble("the uid or gid of " + user.login + " is no number");
  }
  user.full_name = Trim(std::string_view(fields[4]).substr(0, fields[4].find(',')));
  // A gecos that is no UTF-8 (Latin-1, say) gives no display name: it
  // would be labelled as what it is not.
  if (!IsUtf8(user.full_name)) user.full_name.clear();
  user.home = fields[5];
  return LineIs::kUser;
}

std::string GivenTwice(std::size_t number, const User& user) {
  return "line " + std::to_string(number) + ": " + user.login + " is given twice";
}

std::vector<User> ParsePasswdFile(std::string_view text, std::string_view domain,
                                  std::vector<std::string>& problems) {
  std::vector<User> users;
  std::unordered_set<std::string> logins;
  EachLine(text, [&](std::string_view line, std::size_t number) {
    User user;
    std::string problem;
    switch (ReadPasswdLine(line, number, domain, user, problem)) {
      case LineIs::kNothing:
        return;
      case LineIs::kProblem:
        problems.push_back(problem);
        return;
      case LineIs::kUser:
        if (!logins.insert(DosUpper(user.name)).second) {
          problems.push_back(GivenTwice(number, user));
          return;
        }
        users.push_back(std::move(user));
    }
  });
  return users;
}

bool EachPasswdUser(const ReadLines& read, std::string_view domain,
                    const std::function<void(const std::string&)>& problem,
                    const std::function<void(const User&)>& each, std::string& failure) {
  ListedNames names;
  std::vector<std::pair<std::size_t, std::string>> problems;  // with their lines
  // One reading of the directory: `user_at(index, number, user)` for each
  // user's line in turn. False when it cannot be read, or gives another
  // number of users than the first reading did.
  bool first = true;
  auto reading = [&](auto&& user_at) {
    std::size_t index = 0;
    bool whole = read(
        [&](std::string_view line, std::size_t number) {
          User user;
          std::string why;
          LineIs is = ReadPasswdLine(line, number, domain, user, why);
          if (is == LineIs::kUser) {
            user_at(index++, number, user);
          } else if (is == LineIs::kProblem && first) {
            problems.emplace_back(number, why);
          }
        },
        failure);
    if (!whole) return false;
    if (!first && index != names.size()) {
      failure = "the user directory changed while it was read";
      return false;
    }
    first = false;
    return true;
  };
  if (!reading([&](std::size_t, std::size_t, const User& user) { names.Add(user); })) return false;
  // A login given twice shares the listing's columns with itself: only the
  // users sharing them are looked at again, to tell which came first.
  std::vector<std::size_t> shared = names.SharedLogins(), dropped;
  if (!shared.empty()) {
    std::unordered_set<std::string> logins;
    std::size_t next = 0;
    bool whole = reading([&](std::size_t at, std::size_t number, const User& user) {
      if (next == shared.size() || shared[next] != at) return;
      ++next;
      if (!logins.insert(DosUpper(user.name)).second) {
        names.Drop(at);
        dropped.push_back(at);
        problems.emplace_back(number, GivenTwice(number, user));
      }
    });
    if (!whole) return false;
  }
  std::stable_sort(problems.begin(), problems.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& line : problems) problem(line.second);
  std::vector<std::pair<std::size_t, std::string>>().swap(problems);
  // Those left out by their listed names, said before any user is given.
  if (names.Decide() > 0) {
    bool whole = reading([&](std::size_t at, std::size_t, const User& user) {
      User listed = user;
      if (!names.Listed(at, listed) && !std::binary_search(dropped.begin(), dropped.end(), at)) {
        problem(SharedColumnsProblem(user));
      }
    });
    if (!whole) return false;
  }
  return reading([&](std::size_t at, std::size_t, const User& user) {
    User listed = user;
    if (names.Listed(at, listed)) each(listed);
  });
}

namespace {

// The fields a passwd line is looked at by: its login, the login's name
// and the full name in code page 437, as views into the line where it can.
struct LineFields {
  std::string_view login, name, full;
  std::string converted, converted_name;
};

void FieldsOf(std::string_view line, LineFields& fields) {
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
}

bool ColumnIs(std::string_view text, std::string_view key) {
  return SameDosName(Trim(text.substr(0, 20)), key);
}

// Takes the lines that can match the name `wanted` (its column `key`):
// the listing's columns of their names, which decide how they are listed.
std::vector<std::string> TakeMatching(const std::vector<std::string_view>& lines,
                                      const std::string& wanted, const std::string& key,
                                      std::vector<bool>& taken) {
  std::vector<std::string> columns;
  LineFields fields;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    FieldsOf(lines[i], fields);
    if (ColumnIs(fields.name, key) || ColumnIs(fields.full, key) ||
        SameDosName(fields.login, wanted)) {
      taken[i] = true;
      if (!Trim(fields.full).empty()) columns.push_back(ColumnKey(fields.full));
      columns.push_back(ColumnKey(fields.name));
    }
  }
  return columns;
}

// Takes the lines whose names share one of `columns`.
void TakeSharing(const std::vector<std::string_view>& lines,
                 const std::vector<std::string>& columns, std::vector<bool>& taken) {
  LineFields fields;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (taken[i]) continue;
    FieldsOf(lines[i], fields);
    for (const std::string& column : columns) {
      if (ColumnIs(fields.name, column) || ColumnIs(fields.full, column)) taken[i] = true;
    }
  }
}

// The lines taken, with every line of their logins: the first of a
// login's lines is the user, the later ones are left out. Each line with
// a CR LF end: read again, it loses that CR and no more, as it lost its
// own the first time.
std::string TakenWithTheirLogins(const std::vector<std::string_view>& lines,
                                 std::vector<bool>& taken) {
  LineFields fields;
  std::vector<std::string> logins;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!taken[i]) continue;
    FieldsOf(lines[i], fields);
    logins.emplace_back(fields.name);
  }
  std::string chosen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!taken[i] && !logins.empty()) {
      FieldsOf(lines[i], fields);
      for (const std::string& login : logins) {
        if (SameDosName(fields.name, login)) taken[i] = true;
      }
    }
    if (taken[i]) chosen.append(lines[i]).append("\r\n");
  }
  return chosen;
}

}  // namespace

Found FindRecipientIn(std::string_view directory, std::string_view domain, std::string_view name,
                      const std::string& postmaster, User& user) {
  std::string_view trimmed = Trim(name);
  std::string wanted = SameDosName(trimmed, "Administrator") ? postmaster : std::string(trimmed);
  // The lines of the users the answer can depend on: those that can match
  // the name, then those sharing the listing's columns with these, whose
  // count decides how these are listed, then every line of their logins.
  // Every user that shares a column counted is among them, and each is
  // read with the lines that decide whether it is left out, so the listed
  // names come out as over the whole directory.
  std::vector<std::string_view> lines;
  EachLine(directory, [&](std::string_view line, std::size_t) { lines.push_back(line); });
  std::vector<bool> taken(lines.size());
  const std::vector<std::string> columns = TakeMatching(lines, wanted, ColumnKey(wanted), taken);
  if (!columns.empty()) TakeSharing(lines, columns, taken);
  std::vector<std::string> problems;
  std::vector<User> users = ParsePasswdFile(TakenWithTheirLogins(lines, taken), domain, problems);
  AssignListedNames(users);
  std::size_t index = 0;
  Found found = FindRecipient(users, name, postmaster, index);
  if (found == Found::kOne) user = users[index];
  return found;
}

}  // namespace korvel::tools::mailhost
