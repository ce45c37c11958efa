// SPDX-License-Identifier: MIT
#include "doveadm/doveadm.h"

#include <cstdlib>

#include "common/text.h"
#include "mailhost/command.h"

namespace korvel::tools::doveadm {
namespace {

// Asks each question by running doveadm as a process and reading its output line by line. The
// questions go through Run, which puts the configured words in front, notes a timeout and words
// the problem; Save calls RunCommand itself, since each message needs a status of its own. Status
// and Old pass through Rows, where a Table finds the columns by their header and Number reads the
// digits. Rows can reach the callback before the exit status is known, so a caller must be ready
// to discard them when the question turns out false.
long long Number(std::string_view text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return value;
    if (value > 999999999999999LL) return value;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The fields of a tab-separated answer by the names of its header line,
// which doveadm writes first, its columns in its own order.
class Table {
 public:
  // `wanted` fixes both which columns are kept and their order in `fields`, whatever order the
  // header has.
  explicit Table(std::vector<std::string> wanted) : wanted_(std::move(wanted)) {}

  // False until the header is read; then each row's wanted fields, in the
  // order wanted ("" for one the header lacks).
  bool Row(std::string_view line, std::vector<std::string_view>& fields) {
    // Views into `line`, as are the fields handed out, so they last no longer than the line does.
    // Two tabs in a row give an empty part, which keeps later columns in place: "a\t\tb" is "a",
    // "", "b".
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
      std::size_t tab = line.find('\t', start);
      parts.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    // An empty `at_` marks that no header has been seen, so a Table serves one answer only; a
    // second answer's header would be read as a row.
    if (at_.empty()) {
      for (const std::string& name : wanted_) {
        // A column that is not found keeps parts.size(), the header's width. A row no wider than
        // the header has no part there and gives "".
        std::size_t found = parts.size();
        for (std::size_t i = 0; i < parts.size(); ++i) {
          if (parts[i] == name || (name == "username" && parts[i] == "Username")) found = i;
        }
        at_.push_back(found);
      }
      return false;
    }
    fields.clear();
    for (std::size_t at : at_) fields.push_back(at < parts.size() ? parts[at] : "");
    return true;
  }

 private:
  std::vector<std::string> wanted_;
  std::vector<std::size_t> at_;
};

class Command : public Doveadm {
 public:
  Command(std::vector<std::string> words, int seconds)
      : words_(std::move(words)), seconds_(seconds) {}

  bool Users(const std::function<void(std::string_view)>& login, std::string& problem) override {
    return Run(
        {"user", "*"}, "",
        [&](std::string_view line) {
          if (!line.empty()) login(line);
        },
        problem);
  }

  // Each batch is collected whole before it is taken apart, since an empty line can be a value or
  // a separator and only the position tells which. When a batch fails, `value` has already been
  // called for the batches before it.
  bool UserField(std::size_t count, const std::function<std::string(std::size_t)>& login,
                 const std::string& field,
                 const std::function<void(std::size_t, std::string_view)>& value,
                 std::string& problem) override {
    // A few hundred users a process: the command line stays short.
    constexpr std::size_t kBatch = 200;
    for (std::size_t start = 0; start < count; start += kBatch) {
      std::vector<std::string> words = {"user", "-f", field};
      std::size_t end = std::min(count, start + kBatch);
      for (std::size_t i = start; i < end; ++i) words.push_back(login(i));
      std::string text;
      bool sound = Run(
          words, "", [&](std::string_view line) { text.append(line).append("\n"); }, problem);
      if (!sound) return false;
      // doveadm writes each user's value with its line end, and a line end
      // between users before each but the first, the value of a user
      // without the field being empty: "a\n" "\n" "" "\n" "c\n".
      std::size_t at = 0;
      // Traced on the example, "a\n\n\nc\n": the first user takes "a" and moves `at` to 2. The
      // second skips the separator at 2, finds a line end at 3 and so gets "", leaving `at` on 3.
      // The third skips that one and takes "c" from 4.
      for (std::size_t next = start; next < end; ++next) {
        if (next > start && at < text.size() && text[at] == '\n') ++at;
        // A line end right here means an empty value, so `stop` stays at `at`. At the end of the
        // text the same holds, and users left over get "".
        std::size_t stop = at < text.size() && text[at] != '\n' ? text.find('\n', at) : at;
        if (stop == std::string::npos) stop = text.size();
        value(next, std::string_view(text).substr(at, stop - at));
        // The line end is consumed only after a value that was not empty; after an empty one it is
        // the separator that the next turn skips.
        at = stop < text.size() && stop > at ? stop + 1 : stop;
      }
    }
    return true;
  }

  bool Status(const std::string& login, const std::vector<std::string>& mailboxes,
              const std::function<void(const MailboxRow&)>& row, std::string& problem) override {
    std::vector<std::string> words = {"-f", "tab", "mailbox", "status"};
    AddWho(words, login);
    // The field names go as one argument, the folder masks after it as one argument each.
    words.push_back("messages vsize");
    words.insert(words.end(), mailboxes.begin(), mailboxes.end());
    return Rows(words, {"username", "mailbox", "messages", "vsize"}, login, row, problem);
  }

  bool Old(const std::string& login, const std::vector<std::string>& mailboxes, long long days,
           bool saved, const std::function<void(const MessageRow&)>& row,
           std::string& problem) override {
    // Without folders the query would be an empty pair of brackets; no messages is the right
    // answer, and no process is started.
    if (mailboxes.empty()) return true;
    std::vector<std::string> words = {"-f", "tab", "fetch"};
    AddWho(words, login);
    words.push_back("mailbox size.virtual " + DateField(saved));
    for (std::string& word : OldQuery(mailboxes, days, saved)) words.push_back(std::move(word));
    // The date column is asked for and looked up under the same DateField name. The four columns
    // must stay in the order of MessageRow's members, as Rows fills them by position.
    return Rows(words, {"username", "mailbox", "size.virtual", DateField(saved)}, login, row,
                problem);
  }

  // One process a message, which it reads from its standard input; what doveadm prints is dropped.
  // A failed save does not stop those after it.
  void Save(std::vector<Saving>& savings) override {
    for (Saving& saving : savings) {
      std::vector<std::string> command = words_;
      command.insert(command.end(), {"save", "-u", saving.login, "-m", "INBOX"});
      mailhost::CommandResult result =
          mailhost::RunCommand(command, saving.message, seconds_, [](std::string_view) {});
      saving.problem = mailhost::CommandProblem(command, result, seconds_);
      // The exit status counts only when the process ran to its end; otherwise -1 keeps "not
      // asked" apart from doveadm's own refusals.
      saving.status = !result.ran || result.timed_out ? -1 : result.status;
    }
  }

 private:
  // The rows of a tab answer, each its user (`login` where the question
  // was of one), its folder and two numbers, in the order of `columns`.
  template <class Row>
  bool Rows(const std::vector<std::string>& words, std::vector<std::string> columns,
            const std::string& login, const std::function<void(const Row&)>& row,
            std::string& problem) {
    Table table(std::move(columns));
    std::vector<std::string_view> fields;
    // The first line only teaches `table` its columns. `fields` is reused from line to line, and
    // the row's views are good only during the call, so `row` must copy what it keeps.
    return Run(
        words, "",
        [&](std::string_view line) {
          if (!table.Row(line, fields)) return;
          row({login.empty() ? fields[0] : std::string_view(login), fields[1], Number(fields[2]),
               Number(fields[3])});
        },
        problem);
  }

  static void AddWho(std::vector<std::string>& words, const std::string& login) {
    if (login.empty()) {
      words.push_back("-A");
    } else {
      words.push_back("-u");
      words.push_back(login);
    }
  }

  // `problem` is overwritten each time, so it is empty after a success. On failure the words for
  // the exit status are added where there are any, such as ": no such user" for 67.
  bool Run(const std::vector<std::string>& words, const std::string& input,
           const std::function<void(std::string_view)>& line, std::string& problem) {
    std::vector<std::string> command = words_;
    command.insert(command.end(), words.begin(), words.end());
    mailhost::CommandResult result = mailhost::RunCommand(command, input, seconds_, line);
    timed_out_ = result.timed_out;
    problem = mailhost::CommandProblem(command, result, seconds_);
    if (problem.empty()) return true;
    if (std::string_view words_of = ExitWords(result.status); !words_of.empty()) {
      problem += ": " + std::string(words_of);
    }
    return false;
  }

  std::vector<std::string> words_;
  int seconds_;
};

}  // namespace

// `words` begins every command line, so it may hold options as well as the program's name.
std::unique_ptr<Doveadm> DoveadmCommand(std::vector<std::string> words, int seconds) {
  return std::make_unique<Command>(std::move(words), seconds);
}

// For Trash and Junk, 30 days, by arrival: ( mailbox Trash OR mailbox Junk ) before 30d. Without
// the brackets the age would bind to the last folder alone, and the others would match at any age.
std::vector<std::string> OldQuery(const std::vector<std::string>& mailboxes, long long days,
                                  bool saved) {
  std::vector<std::string> query = {"("};
  for (std::size_t i = 0; i < mailboxes.size(); ++i) {
    if (i > 0) query.push_back("OR");
    query.push_back("mailbox");
    query.push_back(mailboxes[i]);
  }
  query.push_back(")");
  query.push_back(saved ? "savedbefore" : "before");
  query.push_back(std::to_string(days) + "d");
  return query;
}

// The unixtime forms print plain seconds, which Number can read; a formatted date would be cut at
// its first character that is no digit.
std::string DateField(bool saved) {
  return saved ? "date.saved.unixtime" : "date.received.unixtime";
}

std::string_view ExitWords(int status) {
  switch (status) {
    case 64:
      return "doveadm was called wrongly";
    case 65:
      return "doveadm found the data wrong";
    case 67:
      return "no such user";
    case 68:
      return "no such mailbox";
    case 73:
      return "over quota";
    case 75:
      return "a temporary failure; try again";
    case 77:
      return "not allowed";
  }
  return "";
}

}  // namespace korvel::tools::doveadm
