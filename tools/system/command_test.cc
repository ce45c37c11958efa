// SPDX-License-Identifier: MIT
#include "system/command.h"

#include <gtest/gtest.h>

#include <chrono>

namespace korvel::tools::system {
namespace {

std::vector<std::string> Shell(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(Command, StreamsItsLinesAndFeedsItsInput) {
  std::vector<std::string> lines;
  std::string input(200000, 'x');  // more than a pipe holds
  input += "\nlast";
  CommandResult result = RunCommand(Shell("echo one; printf 'two\\r\\n'; wc -c; printf end"), input,
                                    30, [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(result.status, 0);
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

TEST(Command, HandsOverItsErrorsLineByLineAndCutsThem) {
  std::vector<std::string> errors, lines;
  CommandResult result =
      RunCommand(Shell("echo out; echo 'Error: one' >&2; head -c 10000 /dev/zero | tr '\\0' x >&2; "
                       "echo >&2; printf 'last' >&2"),
                 "", 30,
                 CommandOutput{[&](std::string_view line) { lines.emplace_back(line); },
                               [&](std::string_view line) { errors.emplace_back(line); }});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"out"}));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "Error: one");
  EXPECT_EQ(errors[1], std::string(kLongestErrorLine, 'x'));
  EXPECT_EQ(errors[2], "last");
  EXPECT_EQ(result.errors, "last");
}

// A line past its limit is cut, or no answer, however the reads fall:
// also where its line end comes in the same read as its last bytes.
TEST(Command, ALineOverItsLimitIsCutOrRefusedWhereverItsEndFalls) {
  std::vector<std::string> errors;
  CommandResult result =
      RunCommand(Shell("printf '%s\\n' \"$(head -c 10000 /dev/zero | tr '\\0' x)\" >&2"), "", 30,
                 CommandOutput{[](std::string_view) {},
                               [&](std::string_view line) { errors.emplace_back(line); }});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(errors, std::vector<std::string>{std::string(kLongestErrorLine, 'x')});
  std::size_t given = 0;
  result = RunCommand(Shell("head -c 1048600 /dev/zero | tr '\\0' x; echo"), "", 30,
                      [&](std::string_view) { ++given; });
  EXPECT_TRUE(result.overlong);
  EXPECT_EQ(given, 0u);
}

// An answer that never ends its line is no answer, and costs its length
// once, not its length squared.
TEST(Command, ALineWithoutEndIsCutOffAtItsLimit) {
  std::size_t given = 0;
  auto started = std::chrono::steady_clock::now();
  CommandResult result =
      RunCommand(Shell("exec tr '\\0' x < /dev/zero"), "", 30, [&](std::string_view) { ++given; });
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(result.overlong);
  EXPECT_EQ(given, 0u);
  EXPECT_EQ(CommandProblem({"doveadm"}, result, 30),
            "doveadm gave a line of more than 1 MiB, no answer (killed)");
}

// What a command did not read of its input it has not taken: a save
// behind a prefix that passes no standard input saves nothing.
TEST(Command, TellsWhetherItReadItsWholeInput) {
  struct Row {
    std::string script;
    bool read_all;
    std::string problem;
  } rows[] = {
      {"cat > /dev/null", true, ""},
      {"exec < /dev/null; true", false, "it read nothing (/bin/sh exited 0)"},
      {"head -c 10 > /dev/null", false, "it did not read the whole message (/bin/sh exited 0)"},
  };
  for (const Row& row : rows) {
    CommandResult result =
        RunCommand(Shell(row.script), std::string(200000, 'm'), 30, CommandOutput{});
    EXPECT_EQ(result.read_all, row.read_all) << row.script;
    EXPECT_EQ(CommandProblem({"/bin/sh"}, result, 30), row.problem) << row.script;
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
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << script;
    EXPECT_TRUE(result.timed_out) << script;
    EXPECT_EQ(CommandProblem({"/bin/sh"}, result, 1), "no answer after 1 s (/bin/sh, killed)");
  }
}

}  // namespace
}  // namespace korvel::tools::system
