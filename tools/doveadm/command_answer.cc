// SPDX-License-Identifier: MIT
#include "doveadm/command_answer.h"

namespace korvel::tools::doveadm {
namespace {

// The bytes must be unsigned. Where char is signed, those of a UTF-8 name from 0x80 up would be
// negative, so below 32, and the name would be refused.
bool HoldsControl(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 32 || c == 127) return true;
  }
  return false;
}

FieldValue ValueOf(std::string_view line) {
  if (HoldsControl(line)) return {FieldValue::kRefused, ""};
  return {FieldValue::kValue, std::string(line)};
}

}  // namespace

// The first line fixes at_, the column of each wanted name, and later lines are picked by it. With
// "mailbox" wanted and the header "messages<TAB>mailbox", at_ is {1}; the row "3<TAB>INBOX" gives
// "INBOX" and the short row "3" gives "". The fields are views into `line` and last no longer than
// its text.
bool Table::Row(std::string_view line, std::vector<std::string_view>& fields) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (!header_read_) {
    header_read_ = true;
    for (const std::string& name : wanted_) {
      // parts.size() stands for not found. Only the first missing name is kept for Problem(), and
      // from then on every row is refused.
      std::size_t found = parts.size();
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == name || (name == "username" && parts[i] == "Username")) found = i;
      }
      if (found == parts.size() && missing_.empty()) missing_ = name;
      at_.push_back(found);
    }
    return false;
  }
  if (!missing_.empty()) return false;
  fields.clear();
  for (std::size_t at : at_) fields.push_back(at < parts.size() ? parts[at] : "");
  return true;
}

std::string Table::Problem() const {
  if (!header_read_) return "an answer without its header";
  if (!missing_.empty()) return "an answer without the column " + missing_;
  return "";
}

// For three users of whom the second lacks the field, the text is "A\n\n\nC\n". Without its last
// line end it cuts into "A", "", "", "C": two empty lines, as count - 1 asks, so A goes to user 0,
// nothing to user 1 and C to user 2.
bool ReadFieldBatch(std::string_view text, std::size_t count, std::vector<FieldValue>& values) {
  values.assign(count, FieldValue());
  if (count == 0) return text.empty();
  if (!text.empty() && text.back() != '\n') return false;
  std::vector<std::string_view> lines;
  // Empty text has no lines at all, while "\n" has one empty line, which is two users without the
  // field.
  if (!text.empty()) {
    text.remove_suffix(1);
    for (;;) {
      std::size_t end = text.find('\n');
      lines.push_back(text.substr(0, end));
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }
  // Every empty line must be one of the count - 1 line ends between
  // users: then no value holds one, and the users' lines are told apart.
  std::size_t empty = 0;
  for (std::string_view line : lines) empty += line.empty();
  // Also keeps `user` below count in the loop that follows, where it indexes both vectors.
  if (empty != count - 1) return false;
  std::vector<std::size_t> lines_of(count, 0);
  std::size_t user = 0;
  for (std::string_view line : lines) {
    if (line.empty()) {
      ++user;
    } else if (++lines_of[user] == 1) {
      values[user] = ValueOf(line);
    } else {
      // A second line before the next separator means the value held a line end, so the first line
      // is withdrawn too.
      values[user] = {FieldValue::kRefused, ""};
    }
  }
  return true;
}

FieldValue ReadFieldAlone(std::string_view text) {
  if (text.empty() || text == "\n") return {};
  // A value without its closing line end may be cut short, so it is refused, not taken as it
  // stands.
  if (text.back() != '\n') return {FieldValue::kRefused, ""};
  text.remove_suffix(1);
  if (text.find('\n') != std::string_view::npos) return {FieldValue::kRefused, ""};
  return ValueOf(text);
}

std::string_view LevelOf(std::string_view text, std::string_view& rest) {
  for (std::string_view level : {"Error", "Fatal", "Panic", "Info", "Warning", "Debug"}) {
    // The size test leaves room for the two characters ": ", so "Error: " matches with an empty
    // rest. When nothing matches, `rest` keeps its old value.
    if (text.size() > level.size() + 1 && text.substr(0, level.size()) == level &&
        text.substr(level.size(), 2) == ": ") {
      rest = text.substr(level.size() + 2);
      return level;
    }
  }
  return "";
}

std::string UserErrorWords(std::string_view why) {
  std::string said(why);
  // doveadm writes Dovecot's index and uidlist files as it reads a mailbox.
  if (said.find("Read-only file system") != std::string::npos) {
    said +=
        " (doveadm writes Dovecot's index files into the store it reads: under "
        "korvel.service, ReadWritePaths= must name the store; see korvel-doveadm(8))";
  }
  return said;
}

std::string ErrorWords(std::string_view first) {
  std::string said(first);
  // Dovecot lets only its auth-userdb socket's owner list users; doveadm
  // says no more than that the listing failed (75, "temporary").
  if (said.find("Read-only file system") != std::string::npos) return UserErrorWords(said);
  if (said.find("User listing returned failure") != std::string::npos ||
      said.find("user listing failed") != std::string::npos) {
    return "Dovecot refused to list the users: only the owner of its auth-userdb socket may "
           "(see korvel-doveadm(8), A DOVECOT HOST'S SET-UP; doveadm said \"" +
           said + "\")";
  }
  // A proxy whose doveadm_password its backends do not share.
  if (said.find("doveadm authentication failed") != std::string::npos) {
    return "a doveadm server refused its password (doveadm_password must be the same on the "
           "proxy and every backend; doveadm said \"" +
           said + "\")";
  }
  return said;
}

}  // namespace korvel::tools::doveadm
