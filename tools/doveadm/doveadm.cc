// SPDX-License-Identifier: MIT
#include "doveadm/doveadm.h"

#include <algorithm>

#include "system/command.h"

namespace korvel::tools::doveadm {
namespace {

// Answers the store's questions by running the configured doveadm command, one process a question.
// Line builds the command line, RunCommand streams its output, and Hear sorts the lines of
// standard error while the output goes to the caller row by row. Answered then decides from the
// exit status and the errors heard whether the question succeeded. Listings with columns pass
// through Rows as well, which fails an answer whose header was incomplete. The free functions at
// the end hold the quoting, the search words and the exit status texts; the HTTP client uses the
// search words and status texts too.
long long Number(std::string_view text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return value;
    // Checked before the multiplication, so the result has at most 16 digits and cannot overflow a
    // long long. Reading stops without an error: "12a" gives 12, and "" or "-5" gives 0.
    if (value > 999999999999999LL) return value;
    value = value * 10 + (c - '0');
  }
  return value;
}

// What doveadm said on its standard error during one question.
struct Said {
  std::string first;      // the first error of the whole question
  std::size_t users = 0;  // errors that named one of the store's users
};

// Keeps no state between questions except timed_out_, which a question sets anew from its last
// process.
class Command : public Doveadm {
 public:
  Command(std::vector<std::string> words, int seconds)
      : words_(std::move(words)), remote_(RunsRemoteShell(words_)), seconds_(seconds) {}

  bool Users(const std::function<void(std::string_view)>& login, std::string& problem) override {
    // The empty Failures knows no user, so an error that names a login counts against the whole
    // listing. The "*" goes through Line and is quoted for a remote shell, which would otherwise
    // expand it to file names.
    return Run(
        {"user", "*"}, "",
        [&](std::string_view line) {
          if (!line.empty()) login(line);
        },
        {}, problem);
  }

  // Asks in batches and falls back to one process a user. For 450 users that is 200, 200 and 50;
  // if the second batch cannot be cut, its 200 users are asked singly and the third goes on as a
  // batch. `value` is called for a batch only after the whole of it was read, so no user is given
  // twice.
  bool UserField(std::size_t count, const std::function<std::string(std::size_t)>& login,
                 const std::string& field,
                 const std::function<void(std::size_t, const FieldValue&)>& value,
                 std::string& problem) override {
    // A few hundred users a process: the command line stays short.
    constexpr std::size_t kBatch = 200;
    std::vector<FieldValue> values;
    for (std::size_t start = 0; start < count; start += kBatch) {
      const std::size_t end = std::min(count, start + kBatch);
      std::vector<std::string> logins;
      for (std::size_t i = start; i < end; ++i) logins.push_back(login(i));
      std::string text;
      int status = 0;
      if (!Ask(field, logins, text, status, problem)) return false;
      // The status comes first: Ask also returns true for 67, when the output cannot be relied on
      // to cover the whole batch.
      if (status == 0 && ReadFieldBatch(text, logins.size(), values)) {
        for (std::size_t i = start; i < end; ++i) value(i, values[i - start]);
        continue;
      }
      // Each alone where the batch's values cannot be told apart, or a
      // user of it is gone (67): then without a value.
      for (std::size_t i = start; i < end; ++i) {
        if (!Ask(field, {logins[i - start]}, text, status, problem)) return false;
        value(i, status == 0 ? ReadFieldAlone(text) : FieldValue());
      }
    }
    return true;
  }

  bool Status(const std::string& login, const std::vector<std::string>& mailboxes,
              const std::function<void(const MailboxRow&)>& row, const Failures& failures,
              std::string& problem) override {
    std::vector<std::string> words = {"-f", "tab", "mailbox", "status"};
    AddWho(words, login);
    // One argument holding a blank, since doveadm takes the list of fields as a single word. Split
    // in two, "vsize" would be read as a mailbox name.
    words.push_back("messages vsize");
    words.insert(words.end(), mailboxes.begin(), mailboxes.end());
    Table table(Columns(login, {"mailbox", "messages", "vsize"}));
    std::vector<std::string_view> fields;
    // Where the mailbox stands in a row. With -A the columns are username, mailbox, messages,
    // vsize, so it is 1; with -u there is no username and it is 0, and the login comes from the
    // caller.
    const std::size_t at = login.empty() ? 1 : 0;
    return Rows(
        words, table,
        [&](std::string_view line) {
          // False for the header and for rows of an answer that lacks a column; Rows reports the
          // latter once the process has ended.
          if (!table.Row(line, fields)) return;
          row({login.empty() ? fields[0] : std::string_view(login), fields[at],
               Number(fields[at + 1]), Number(fields[at + 2])});
        },
        failures, problem);
  }

  bool Old(const std::string& login, const std::vector<std::string>& mailboxes, long long days,
           bool saved, const std::function<void(const MessageRow&)>& row, const Failures& failures,
           std::string& problem) override {
    // Without folders OldQuery would yield an empty pair of parentheses, so there is nothing to
    // ask and no process is started.
    if (mailboxes.empty()) return true;
    std::vector<std::string> words = {"-f", "tab", "fetch"};
    AddWho(words, login);
    // These fields and the columns given to Table must name the same things; the row below picks
    // them by their place in Table's list.
    words.push_back("mailbox uid size.virtual " + DateField(saved));
    for (std::string& word : OldQuery(mailboxes, days, saved)) words.push_back(std::move(word));
    Table table(Columns(login, {"mailbox", "uid", "size.virtual", DateField(saved)}));
    std::vector<std::string_view> fields;
    const std::size_t at = login.empty() ? 1 : 0;
    return Rows(
        words, table,
        [&](std::string_view line) {
          if (!table.Row(line, fields)) return;
          row({login.empty() ? fields[0] : std::string_view(login), fields[at],
               Number(fields[at + 1]), Number(fields[at + 2]), Number(fields[at + 3])});
        },
        failures, problem);
  }

  void Save(std::vector<Saving>& savings) override {
    // One process a message, the message on its standard input. A failure is written into its own
    // entry and the loop goes on, so the caller must look at the status of each.
    for (Saving& saving : savings) {
      std::vector<std::string> command = Line({"save", "-u", saving.login, "-m", "INBOX"});
      system::CommandResult result =
          system::RunCommand(command, saving.message, seconds_, [](std::string_view) {});
      // Without a complete run the exit status says nothing about the message, so it becomes -1
      // and cannot pass for a saved one.
      saving.status = !result.ran || result.timed_out || result.overlong ? -1 : result.status;
      saving.problem = system::CommandProblem(command, result, seconds_);
      // Exit status 0 is not enough: doveadm may have saved less than the message. Only with the
      // input read to its end does the status stay 0.
      if (saving.status == 0 && !result.read_all) {
        // A prefix that passes no standard input (docker exec without -i,
        // ssh -n) has doveadm save an empty message.
        saving.status = -1;
        saving.problem = command[0] + " read " + (result.input_read == 0 ? "nothing" : "not all") +
                         " of the message: the doveadm command must pass its standard input "
                         "(docker exec -i, ssh without -n)";
      }
    }
  }

 private:
  // The command line of `words`: the setting's, then `words`, each quoted
  // where a remote shell will read them.
  std::vector<std::string> Line(const std::vector<std::string>& words) const {
    std::vector<std::string> command = words_;
    // ssh joins its arguments with blanks, so a folder named "Old Mail" would arrive as two words
    // unless quoted. Run locally there is no shell to take the quotes off, and they would become
    // part of the name.
    for (const std::string& word : words) command.push_back(remote_ ? ShellQuoted(word) : word);
    return command;
  }

  // `user -f FIELD -- LOGIN...`, its whole output in `text`.
  bool Ask(const std::string& field, const std::vector<std::string>& logins, std::string& text,
           int& status, std::string& problem) {
    // The "--" ends the options, so a login that begins with a dash is still taken as a login.
    std::vector<std::string> words = {"user", "-f", field, "--"};
    words.insert(words.end(), logins.begin(), logins.end());
    // UserField hands in the same string again and again; text left from the batch would spoil the
    // answer for a single user.
    text.clear();
    std::vector<std::string> command = Line(words);
    Said said;
    system::CommandResult result = system::RunCommand(
        command, "", seconds_,
        system::CommandOutput{[&](std::string_view line) { text.append(line).append("\n"); },
                              [&](std::string_view line) { Hear(line, {}, said); }});
    timed_out_ = result.timed_out;
    status = result.status;
    // A user gone since the listing is no failure of the question.
    if (result.ran && !result.timed_out && !result.overlong && result.status == 67 &&
        said.first.empty()) {
      return true;
    }
    return Answered(command, result, said, problem);
  }

  // The template parameter Line hides the member function of that name in here; the command line
  // is built in Run.
  template <class Line>
  bool Rows(const std::vector<std::string>& words, const Table& table, Line&& line,
            const Failures& failures, std::string& problem) {
    if (!Run(words, "", line, failures, problem)) return false;
    // `table` is the object the caller's lambda fed during Run, so its verdict is complete only
    // now. Asked after Run has succeeded, it cannot replace a more telling process error.
    if (std::string wrong = table.Problem(); !wrong.empty()) {
      problem = "doveadm gave " + wrong;
      return false;
    }
    return true;
  }

  // The columns of an answer: one of every user (-A) begins with the
  // user's; one of a single user (-u) has none.
  static std::vector<std::string> Columns(const std::string& login,
                                          std::vector<std::string> columns) {
    // Must agree with AddWho: an empty login means -A there and a leading username column here.
    if (login.empty()) columns.insert(columns.begin(), "username");
    return columns;
  }

  static void AddWho(std::vector<std::string>& words, const std::string& login) {
    if (login.empty()) {
      words.push_back("-A");
    } else {
      words.push_back("-u");
      words.push_back(login);
    }
  }

  // One line of standard error: a user's error to `failures`, the first
  // error of the whole question kept.
  static void Hear(std::string_view line, const Failures& failures, Said& said) {
    // `known` may be empty, as in the Failures of Users and UserField; calling an empty
    // std::function would throw.
    auto known = [&](std::string_view login) { return failures.known && failures.known(login); };
    ErrorLine read = ReadErrorLine(line, known);
    if (read.kind == ErrorLine::kUser) {
      ++said.users;
      // `failed` is called without a check, so a caller that sets `known` must set it too.
      failures.failed(read.login, UserErrorWords(read.why));
    } else if (read.kind == ErrorLine::kGeneral && said.first.empty()) {
      // An empty `first` means that no error was heard. An error without a reason is therefore
      // kept as its whole line, or Answered would miss it.
      said.first = read.why.empty() ? std::string(line) : read.why;
    }
  }

  bool Run(const std::vector<std::string>& words, const std::string& input,
           const std::function<void(std::string_view)>& line, const Failures& failures,
           std::string& problem) {
    std::vector<std::string> command = Line(words);
    Said said;
    system::CommandResult result = system::RunCommand(
        command, input, seconds_,
        system::CommandOutput{line, [&](std::string_view text) { Hear(text, failures, said); }});
    // Set before the verdict, so that a caller told false can see whether asking again makes
    // sense.
    timed_out_ = result.timed_out;
    return Answered(command, result, said, problem);
  }

  // An error is an error whatever the status: an error of the whole
  // question fails it; errors of users alone explain a failing status.
  bool Answered(const std::vector<std::string>& command, const system::CommandResult& result,
                const Said& said, std::string& problem) const {
    problem.clear();
    const std::string& name = command[0];
    // These come before the errors heard: the process did not finish properly, or a shell reported
    // 127, its status for a command not found. The command is then the thing to explain.
    if (!result.ran || result.timed_out || result.overlong || result.status == 127) {
      problem = system::CommandProblem(command, result, seconds_);
      return false;
    }
    if (!said.first.empty()) {
      // An error with status 75 reads "doveadm exited with status 75: ..."; one with status 0
      // reads "doveadm said: ...". The name is the first configured word, so behind a prefix it is
      // that of ssh or docker.
      problem = name +
                (result.status == 0  ? " said"
                 : result.status < 0 ? " was ended by a signal"
                                     : " exited with status " + std::to_string(result.status)) +
                ": " + ErrorWords(said.first);
      return false;
    }
    // A positive status is accepted once a user's error was passed to `failures`, as the rest were
    // answered. A negative one, an end by a signal, is not: the rows may have been cut off.
    if (result.status == 0 || (result.status > 0 && said.users > 0)) return true;
    problem = system::CommandProblem(command, result, seconds_);
    // Adds the meaning where the status has one, so 73 ends in ": over quota"; other statuses keep
    // CommandProblem's text alone.
    if (std::string_view words = ExitWords(result.status); !words.empty()) {
      problem += ": " + std::string(words);
    }
    return false;
  }

  // Must stay declared before remote_: members are initialised in this order, and remote_ is
  // worked out from words_ after `words` was moved into it.
  std::vector<std::string> words_;
  bool remote_;
  int seconds_;
};

}  // namespace

std::unique_ptr<Doveadm> DoveadmCommand(std::vector<std::string> words, int seconds) {
  return std::make_unique<Command>(std::move(words), seconds);
}

std::string ShellQuoted(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool RunsRemoteShell(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    std::string_view name = word;
    // Only the part after the last slash is compared, and it must match in full: "/usr/bin/ssh"
    // counts, "sshpass" does not.
    if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
      name.remove_prefix(slash + 1);
    }
    for (std::string_view shell : {"ssh", "autossh", "slogin", "rsh", "dbclient"}) {
      if (name == shell) return true;
    }
  }
  return false;
}

std::vector<std::string> OldQuery(const std::vector<std::string>& mailboxes, long long days,
                                  bool saved) {
  // For Trash and Junk, 30 days and `saved`, the words are ( mailbox Trash OR mailbox Junk )
  // savedbefore 30d. The parentheses make the date apply to both folders and not just to the last.
  // Each word is its own element, so a folder name with blanks stays whole.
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

// The name serves as the field asked for and as the column looked up in the answer, so both sides
// must take it from here with the same `saved`.
std::string DateField(bool saved) {
  return saved ? "date.saved.unixtime" : "date.received.unixtime";
}

std::string_view ExitWords(int status) {
  // The numbers follow the sysexits.h convention. The texts are literals, so the returned view
  // stays valid.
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
