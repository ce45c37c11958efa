// SPDX-License-Identifier: MIT
#include "doveadm/command_answer.h"

#include <gtest/gtest.h>

#include <set>

#include "doveadm/doveadm.h"

namespace korvel::tools::doveadm {
namespace {

// Tests how doveadm's output and error lines are read, how words are quoted for a remote shell and
// which API URLs are accepted. Nothing runs doveadm: literal strings stand for its answers, and
// each test checks them, or a table of rows, against the expected reading. Shown renders parsed
// field values as compact text for the field tests, "-" for a missing value, "!" for a refused one
// and brackets round a real one. The ErrorLine tests supply their own set of known logins, because
// the reading of a line depends on which users exist.
std::string Shown(const std::vector<FieldValue>& values) {
  std::string text;
  for (const FieldValue& value : values) {
    text += value.kind == FieldValue::kNone      ? "-"
            : value.kind == FieldValue::kRefused ? "!"
                                                 : "[" + value.value + "]";
  }
  return text;
}

// Each user's value belongs to its login whatever the others hold: a
// batch whose values cannot be cut apart is asked again user by user.
TEST(FieldBatch, GivesEachUserItsOwnValueOrNone) {
  // `count` is how many users were asked for, and `cut` whether the text divides among them in one
  // way. A blank line parts two users, and a value ends with its own line end. "Tam\n\n\nInes\n"
  // for three is therefore "Tam\n", a parting line, nothing, a parting line and "Ines\n".
  struct Row {
    std::string text;
    std::size_t count;
    bool cut;
    std::string values;
  } rows[] = {
      {"Tam\n\nDash\n\nInes\n", 3, true, "[Tam][Dash][Ines]"},
      {"Tam\n\n\nInes\n", 3, true, "[Tam]-[Ines]"},  // the second without the field
      {"\n\n", 3, true, "---"},
      {"", 1, true, "-"},
      {"A\n\n\n", 3, true, "[A]--"},
      // A name holding a line end: its two lines go to that user alone.
      {"Ann\nSmith\n\nBob\n", 2, true, "![Bob]"},
      // A name holding a blank line cannot be told from the next user's.
      {"Ann\n\nSmith\n\nBob\n", 2, false, ""},
      {"Ann\n\nSmith\n\n", 2, false, ""},
      {"Ann\n\nSmith\n\n", 3, true, "[Ann][Smith]-"},
      {"\n", 1, false, ""},   // an empty value
      {"Tam", 1, false, ""},  // cut short
      {"Tam\x1b[2J\n", 1, true, "!"},
      {"", 3, false, ""},
  };
  for (const Row& row : rows) {
    std::vector<FieldValue> values;
    ASSERT_EQ(ReadFieldBatch(row.text, row.count, values), row.cut) << row.text;
    // The values are compared only when the batch could be cut; after a false return the caller
    // must not use them.
    if (row.cut) {
      EXPECT_EQ(Shown(values), row.values) << row.text;
    }
  }
}

// With one user there is nobody to confuse the value with, so a reading exists for whatever comes
// back. A lone "\n", which the batch reader declines for one user, means no value here, while a
// second line, a missing line end or a tab gets the value refused.
TEST(FieldBatch, AUserAskedAloneHasOneLineOrNone) {
  struct Row {
    std::string text, value;
  } rows[] = {
      {"Tam Oakhurst\n", "[Tam Oakhurst]"},
      {"", "-"},
      {"\n", "-"},
      {"Ann\n\nSmith\n", "!"},
      {"Ann", "!"},
      {"A\tB\n", "!"},
  };
  for (const Row& row : rows) EXPECT_EQ(Shown({ReadFieldAlone(row.text)}), row.value) << row.text;
}

// Table learns the order of the columns from the header line, so Row must see the header before
// the data, and Problem is asked after the last line.
TEST(Table, AnAnswerWithoutAColumnAskedForIsNoAnswer) {
  Table whole({"username", "mailbox", "messages", "vsize"});
  std::vector<std::string_view> fields;
  // The header returns false because it is no data row, not because it failed. Its "Username"
  // matches the "username" asked for despite the capital.
  EXPECT_FALSE(whole.Row("Username\tmailbox\tvsize\tmessages", fields));
  ASSERT_TRUE(whole.Row("tam\tINBOX\t21\t1", fields));
  // The fields come back in the order asked for, not the order sent: the answer put vsize 21
  // before messages 1, and they are swapped back here.
  EXPECT_EQ(fields, (std::vector<std::string_view>{"tam", "INBOX", "1", "21"}));
  EXPECT_EQ(whole.Problem(), "");

  Table split({"username", "mailbox", "messages", "vsize"});
  // "messages vsize" reached doveadm as two words behind a remote shell.
  EXPECT_FALSE(split.Row("Username\tmailbox\tmessages", fields));
  // Once the header lacks a column, data rows are turned down too, so a caller that skips on false
  // passes on no half-filled row.
  EXPECT_FALSE(split.Row("tam\tINBOX\t1", fields));
  EXPECT_EQ(split.Problem(), "an answer without the column vsize");
  // No line was given at all, which must differ from an answer with a header and no rows.
  EXPECT_EQ(Table({"username"}).Problem(), "an answer without its header");
}

TEST(ErrorLine, NamesTheUserOnlyWhereItIsOneOfTheStoresOwn) {
  // The logins overlap on purpose. In "doveadm(x): Error: y): Error: z" both "x" and "x): Error:
  // y" fit between the parentheses, so no single user can be blamed. "x)" shows that a login may
  // itself hold the closing parenthesis.
  const std::set<std::string> users = {"bob", "x)", "x", "x): Error: y"};
  auto known = [&](std::string_view login) { return users.count(std::string(login)) > 0; };
  struct Row {
    std::string line;
    ErrorLine::Kind kind;
    std::string login, why;
  } rows[] = {
      {"doveadm(bob): Error: stat(/home/bob/Maildir) failed: Permission denied", ErrorLine::kUser,
       "bob", "stat(/home/bob/Maildir) failed: Permission denied"},
      {"doveadm(bob)<16728><rT7tOLRqO2tYQQAAg+zDdQ>: Error: chdir failed", ErrorLine::kUser, "bob",
       "chdir failed"},
      {"doveadm(x)): Fatal: no", ErrorLine::kUser, "x)", "no"},
      // Read two ways as two users of the store: the whole question's.
      {"doveadm(x): Error: y): Error: z", ErrorLine::kGeneral, "", "y): Error: z"},
      {"doveadm(eve): Error: who?", ErrorLine::kGeneral, "", "who?"},
      {"doveadm(bob): Info: User no longer exists, skipping", ErrorLine::kOther, "", ""},
      {"doveadm(bob): Error: Mailbox Sent: Failed to lookup mailbox status: Mailbox doesn't "
       "exist: Sent",
       ErrorLine::kOther, "", ""},
      {"Error: auth-master: userdb list: User listing returned failure", ErrorLine::kGeneral, "",
       "auth-master: userdb list: User listing returned failure"},
      {"doveadm: Error: Failed to iterate through some users", ErrorLine::kGeneral, "",
       "Failed to iterate through some users"},
      {"Error: net_connect_unix(/run/dovecot/stats-writer) failed: Permission denied",
       ErrorLine::kNoise, "",
       "net_connect_unix(/run/dovecot/stats-writer) failed: Permission denied"},
      {"Panic: file mail-storage.c: assertion failed", ErrorLine::kGeneral, "",
       "file mail-storage.c: assertion failed"},
      {"doveadm: Error: doveadm authentication failed ()", ErrorLine::kGeneral, "",
       "doveadm authentication failed ()"},
      {"Warning: something", ErrorLine::kOther, "", ""},
      {"userdb lookup: user zed doesn't exist", ErrorLine::kOther, "", ""},
  };
  for (const Row& row : rows) {
    // `login` is filled for kUser alone, and `why` stays empty for kOther; the rows check both, so
    // a kind that leaves a stray login behind fails too.
    ErrorLine read = ReadErrorLine(row.line, known);
    EXPECT_EQ(read.kind, row.kind) << row.line;
    EXPECT_EQ(read.login, row.login) << row.line;
    EXPECT_EQ(read.why, row.why) << row.line;
  }
}

// Checks a fragment of the advice rather than the full sentence, so the wording around it may
// change freely. The stat line shows that an error without special advice passes through
// ErrorWords unchanged.
TEST(ErrorLine, ARefusalIsNamedForWhatItIs) {
  EXPECT_NE(ErrorWords("user listing failed").find("only the owner of its auth-userdb socket"),
            std::string::npos);
  EXPECT_NE(
      ErrorWords("doveadm authentication failed ()").find("doveadm_password must be the same"),
      std::string::npos);
  EXPECT_EQ(ErrorWords("stat(/x) failed: Permission denied"), "stat(/x) failed: Permission denied");
  EXPECT_NE(UserErrorWords("open(/srv/m/bob/Maildir/dovecot-uidlist) failed: Read-only file system")
                .find("ReadWritePaths= must name the store"),
            std::string::npos);
}

// In "it's" the quote closes the quoted part, an escaped quote follows and a new part opens,
// giving 'it'\''s'. The empty word must become '' or the far shell would drop it and shift the
// arguments after it.
TEST(RemoteShell, EveryWordReachesTheFarShellAsOneWord) {
  EXPECT_EQ(ShellQuoted("messages vsize"), "'messages vsize'");
  EXPECT_EQ(ShellQuoted("z|touch${IFS}F"), "'z|touch${IFS}F'");
  EXPECT_EQ(ShellQuoted("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuoted(""), "''");
  // A shell's name counts at any place in the command, even as the container name in the fourth
  // row. It must be the whole last part of a path, so /etc/dovecot/ssh.conf does not count.
  for (auto [words, remote] :
       {std::pair{std::vector<std::string>{"ssh", "-T", "mail1", "doveadm"}, true},
        std::pair{std::vector<std::string>{"/usr/bin/ssh", "mail1", "doveadm"}, true},
        std::pair{std::vector<std::string>{"sshpass", "-f", "k", "ssh", "m", "doveadm"}, true},
        std::pair{std::vector<std::string>{"docker", "exec", "-i", "ssh", "doveadm"}, true},
        std::pair{std::vector<std::string>{"docker", "exec", "-i", "mail", "doveadm"}, false},
        std::pair{std::vector<std::string>{"doveadm", "-c", "/etc/dovecot/ssh.conf"}, false}}) {
    EXPECT_EQ(RunsRemoteShell(words), remote) << words[0] << " " << words.back();
  }
}

TEST(ApiUrl, TheKeyCrossesNoNetworkInClear) {
  for (auto [url, sound] : {std::pair{"https://mail1.example.org/doveadm/v1", true},
                            std::pair{"http://127.0.0.1:8080/doveadm/v1", true},
                            std::pair{"http://127.0.0.79:8080/doveadm/v1", true},
                            std::pair{"http://localhost/doveadm/v1", true},
                            std::pair{"http://[::1]:8080/doveadm/v1", true},
                            std::pair{"http://mail1:8080/doveadm/v1", false},
                            std::pair{"http://10.0.0.2/doveadm/v1", false},
                            std::pair{"http://127.0.0.1.evil.example/doveadm/v1", false},
                            std::pair{"ftp://127.0.0.1/", false}, std::pair{"mail1", false}}) {
    EXPECT_EQ(ApiUrlProblem(url).empty(), sound) << url;
  }
}

}  // namespace
}  // namespace korvel::tools::doveadm
