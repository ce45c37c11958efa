// SPDX-License-Identifier: MIT
#include "mailhost/command.h"

#include <gtest/gtest.h>

#include <chrono>

namespace korvel::tools::mailhost {
namespace {

// Runs small shell scripts through RunCommand and checks the lines it streams, the sentence
// CommandProblem makes of the ending and the time it takes. The scripts take the place of a real
// mail program, so the tests need /bin/sh and its usual tools but no mail server.
std::vector<std::string> Shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(Command, StreamsItsLinesAndFeedsItsInput) {
  std::vector<std::string> lines;
  std::string input(200000, 'x');  // more than a pipe holds
  input += "\nlast";
  CommandResult result = RunCommand(Shell("echo one; printf 'two\\r\\n'; wc -c; printf end"), input,
                                    30, [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(result.status, 0);
  // 200005 is the 200000 x's and the 5 bytes of "\nlast", so the whole input arrived; "two" has
  // lost its CR and "end" came without a line end.
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "200005", "end"}));
  EXPECT_EQ(CommandProblem({"/bin/sh"}, result, 30), "");
}

TEST(Command, SaysHowItEnded) {
  auto ignore = [](std::string_view) {};
  struct Row {
    std::vector<std::string> command;
    std::string problem;
  } rows[] = {
      {Shell("echo 'Error: User doesn'\"'\"'t exist' >&2; exit 67"),
       "/bin/sh exited with status 67 (Error: User doesn't exist)"},
      {Shell("kill -9 $$"), "/bin/sh was ended by a signal"},
      {{"/nonexistent/doveadm"}, "/nonexistent/doveadm: cannot be run"},
  };
  for (const Row& row : rows) {
    CommandResult result = RunCommand(row.command, "", 30, ignore);
    EXPECT_EQ(CommandProblem(row.command, result, 30), row.problem) << row.problem;
  }
}

// A command that hangs, or leaves a child holding its output, is killed
// with its group at its time.
TEST(Command, NeverWaitsPastItsTime) {
  for (const char* script : {"sleep 30", "sleep 30 & echo started"}) {
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> lines;
    CommandResult result =
        RunCommand(Shell(script), "", 1, [&](std::string_view line) { lines.emplace_back(line); });
    // 10 s lies between the limit of 1 s and the script's 30 s, so a slow machine passes but a
    // wait for the sleep does not.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << script;
    EXPECT_TRUE(result.timed_out) << script;
    EXPECT_EQ(CommandProblem({"/bin/sh"}, result, 1), "no answer after 1 s (/bin/sh, killed)");
  }
}

}  // namespace
}  // namespace korvel::tools::mailhost
