// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_DOVEADM_COMMAND_ANSWER_H_
#define KORVEL_TOOLS_DOVEADM_COMMAND_ANSWER_H_

// What doveadm run as a command answers, read from its text alone: the
// rows of a tab-separated answer, the values `user -f FIELD` gives for a
// batch of users, and the lines of its standard error. Nothing here runs
// or opens anything.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::tools::doveadm {

// The fields of a tab-separated answer by the names of its header line,
// which doveadm writes first, its columns in its own order.
class Table {
 public:
  explicit Table(std::vector<std::string> wanted) : wanted_(std::move(wanted)) {}

  // False for the header line and for a line after an unsound header;
  // then each row's wanted fields, in the order wanted, "" for a field the
  // row lacks.
  bool Row(std::string_view line, std::vector<std::string_view>& fields);
  // "" once a header holding every wanted column was read; else what is
  // wrong ("no header", "no column vsize"): an answer without a column
  // asked for is no answer.
  std::string Problem() const;

 private:
  std::vector<std::string> wanted_;
  std::vector<std::size_t> at_;
  bool header_read_ = false;
  std::string missing_;
};

// The values `doveadm user -f FIELD -- LOGIN...` printed for `count`
// users, by login: before each user but the first doveadm writes a line
// end, then the user's value with one (nothing for a user without the
// field). A value holding a line end or a control byte cannot be told
// apart from the next user's, so it is no value.
struct FieldValue {
  enum Kind { kNone, kValue, kRefused } kind = kNone;
  std::string value;
};
// The batch's values, in its order; false when the text cannot be cut
// into exactly `count` users' values (a value holding an empty line, an
// empty value): each must then be asked alone.
bool ReadFieldBatch(std::string_view text, std::size_t count, std::vector<FieldValue>& values);
// The value of one user asked alone.
FieldValue ReadFieldAlone(std::string_view text);

// A line of doveadm's standard error, as the programs take it.
struct ErrorLine {
  enum Kind {
    kOther,    // information, a warning, a backtrace's continuation: nothing
    kNoise,    // an error that concerns no answer (Dovecot's statistics socket)
    kGeneral,  // an error of the whole question
    kUser,     // an error of one user's, `login`
  } kind = kOther;
  std::string login;  // the user it names, as doveadm wrote it
  std::string why;    // what it says after its level
};
// Reads "doveadm(LOGIN)<pid><session>: Error: ...", "Error: ...",
// "Fatal: ...", "Panic: ...". A user's line is taken as a whole
// question's when `known(login)` knows no login it can be read as, or
// more than one. A folder a user lacks ("Mailbox doesn't exist") is no
// error: a question names the folders it looks for.
template <class Known>
ErrorLine ReadErrorLine(std::string_view line, Known&& known);

// The words of a question whose standard error said `first` (the first
// error of the whole question; a panic's backtrace follows it): Dovecot's
// refusal to list users and a doveadm server's of a password named for
// what they are.
std::string ErrorWords(std::string_view first);

// The words of a user's error: a read-only store named for what it is.
std::string UserErrorWords(std::string_view why);

// The error level a line's text begins with after its prefix, or "".
std::string_view LevelOf(std::string_view text, std::string_view& rest);

template <class Known>
ErrorLine ReadErrorLine(std::string_view line, Known&& known) {
  ErrorLine read;
  std::string_view rest;
  constexpr std::string_view kOwn = "doveadm(";
  if (line.substr(0, kOwn.size()) == kOwn) {
    // The login may hold ")": each one is tried. The line is one user's
    // only when exactly one of the logins it can be read as is known.
    std::size_t users = 0;
    std::string_view level, login, why, user_level, user_why;
    for (std::size_t close = line.find(')', kOwn.size()); close != std::string_view::npos;
         close = line.find(')', close + 1)) {
      std::string_view after = line.substr(close + 1);
      while (!after.empty() && after.front() == '<') {
        std::size_t end = after.find('>');
        if (end == std::string_view::npos) break;
        after.remove_prefix(end + 1);
      }
      if (after.substr(0, 2) != ": ") continue;
      std::string_view said = LevelOf(after.substr(2), rest);
      if (said.empty()) continue;
      std::string_view candidate = line.substr(kOwn.size(), close - kOwn.size());
      if (level.empty()) level = said, why = rest;
      if (known(candidate)) ++users, user_level = said, login = candidate, user_why = rest;
    }
    if (users == 1) level = user_level, why = user_why;
    if (!level.empty()) {
      if (level == "Info" || level == "Warning" || level == "Debug") return read;
      // A folder asked for by name that a user lacks is no failure.
      if (why.find("Mailbox doesn't exist") != std::string_view::npos) return read;
      read.why = std::string(why);
      read.kind = users == 1 ? ErrorLine::kUser : ErrorLine::kGeneral;
      if (users == 1) read.login = std::string(login);
      return read;
    }
  }
  std::string_view text = line;
  if (text.substr(0, 9) == "doveadm: ") text.remove_prefix(9);
  std::string_view level = LevelOf(text, rest);
  if (level.empty() || level == "Info" || level == "Warning" || level == "Debug") return read;
  read.why = std::string(rest);
  // Dovecot's statistics socket refuses any user but its own; the answer
  // is whole without it.
  bool noise = rest.find("stats-writer") != std::string_view::npos &&
               rest.find("net_connect_unix") != std::string_view::npos;
  read.kind = noise ? ErrorLine::kNoise : ErrorLine::kGeneral;
  return read;
}

}  // namespace korvel::tools::doveadm

#endif  // KORVEL_TOOLS_DOVEADM_COMMAND_ANSWER_H_
