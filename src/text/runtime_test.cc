// SPDX-License-Identifier: MIT
#include "text/runtime.h"

#include <gtest/gtest.h>

#include "text/numbers.h"
#include "text/test_support.h"

namespace korvel {
namespace {

// Checks how a run goes on after a failure: Do abandons the statement, Test counts as true, and
// WhileLoop gives up after two failures in a row. These tests use `TestRun`, whose trap records
// each code and returns. The untrapped cases build a Runtime over a fake platform, with no trap or
// with one that fails itself, and expect EndOfRun and the exact console text.
TEST(StatementGuard, FailureAbandonsTheStatementAndTheNextOneRuns) {
  TestRun run;
  std::int32_t limit = 5;
  std::string after;
  run.rt.Do([&] {
    run.rt.console.PrintText("before ");
    // 1e12 does not fit in 32 bits, so the call raises before the assignment and `limit` keeps its
    // 5.
    limit = RoundToInteger(1e12, IntWidth::k32);
    run.rt.console.PrintText("never");
  });
  run.rt.Do([&] { after = "ran"; });
  EXPECT_EQ(limit, 5);
  EXPECT_EQ(after, "ran");
  EXPECT_EQ(run.output(), "before ");
  EXPECT_EQ(run.trap.codes, std::vector<ErrorCode>{ErrorCode::kOverflow});
}

TEST(StatementGuard, FailingTestOfADecisionTakesTheBranch) {
  TestRun run;
  bool branch = false;
  // Channel 1 was never opened, so asking for its end raises an error instead of giving an answer.
  if (run.rt.Test([&] { return run.rt.files.AtEnd(1); })) branch = true;
  EXPECT_TRUE(branch);
  EXPECT_EQ(run.trap.codes, std::vector<ErrorCode>{ErrorCode::kBadFileNameOrNumber});
}

// The failed test counts as true and ends the loop before its body runs once.
TEST(StatementGuard, FailingTestEndsAnUntilLoop) {
  TestRun run;
  int passes = 0;
  while (!run.rt.Test([&] { return run.rt.files.AtEnd(1); })) ++passes;
  EXPECT_EQ(passes, 0);
}

TEST(StatementGuard, WhileLoopRunsItsBodyOnceThenLeavesAFailingTest) {
  TestRun run;
  int passes = 0;
  // The guard remembers whether the pass before failed, so one object must serve the whole loop.
  // The first failure counts as true and the body runs; the second leaves, which makes one pass
  // and two codes.
  WhileLoop lines_left(run.rt);
  while (lines_left([&] { return !run.rt.files.AtEnd(1); })) ++passes;
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(run.trap.codes.size(), 2u);
}

TEST(StatementGuard, WhileLoopGoesOnAfterAFailureThatDoesNotRepeat) {
  TestRun run;
  int pass = 0;
  WhileLoop loop(run.rt);
  while (loop([&] {
    ++pass;
    // Pass 2 fails and counts as true; pass 3 succeeds and clears the memory of it. The loop then
    // ends normally at pass 5, where 5 < 5 is false.
    if (pass == 2) RaiseError(ErrorCode::kDeviceIOError);
    return pass < 5;
  })) {
  }
  EXPECT_EQ(pass, 5);
}

TEST(StatementGuard, FailureInsideACalleeResumesInsideIt) {
  TestRun run;
  std::string log;
  auto callee = [&] {
    // The innermost guard handles the failure, so the outer Do sees none and the caller's next
    // line runs too.
    run.rt.Do([&] { RaiseError(ErrorCode::kFileNotFound); });
    log += "callee goes on;";
  };
  run.rt.Do([&] {
    callee();
    log += "caller goes on;";
  });
  EXPECT_EQ(log, "callee goes on;caller goes on;");
}

TEST(StatementGuard, MemoryRunningOutIsFailure14) {
  TestRun run;
  run.rt.Do([] { throw std::bad_alloc(); });
  bool branch = run.rt.Test([]() -> bool { throw std::bad_alloc(); });
  EXPECT_TRUE(branch);
  EXPECT_EQ(run.trap.codes,
            (std::vector<ErrorCode>{ErrorCode::kOutOfStringSpace, ErrorCode::kOutOfStringSpace}));
}

TEST(UntrappedFailure, BeforeAnyTrapReportsMessageAndPlaceThenEnds) {
  FakePlatform fake;
  Runtime rt(fake.platform);
  EXPECT_THROW(rt.Do([] { RaiseError(ErrorCode::kIllegalFunctionCall); }), EndOfRun);
  EXPECT_EQ(fake.console.output, "\r\nIllegal function call in module KORVEL during start-up\r\n");
  // The prompt needs both a screen and a keyboard; the fake console has them off unless a test
  // sets them, so no key is read.
  EXPECT_EQ(fake.console.keys_read, 0);
}

TEST(UntrappedFailure, OnAScreenWithAKeyboardWaitsForAKey) {
  FakePlatform fake;
  fake.console.screen = fake.console.keyboard = true;
  fake.console.keys = 1;
  Runtime rt(fake.platform);
  EXPECT_THROW(rt.Do([] { RaiseError(ErrorCode::kOutOfMemory); }), EndOfRun);
  EXPECT_EQ(fake.console.output,
            "\r\nOut of memory in module KORVEL during start-up\r\n"
            "Hit any key to return to system\r\n");
  EXPECT_EQ(fake.console.discards, 1);
  EXPECT_EQ(fake.console.pauses, 1);
  EXPECT_EQ(fake.console.keys_read, 1);
}

class FailingTrap : public TrapMode {
 public:
  // Raises a different code from the one handed in, so that the output shows which of the two is
  // reported: the trap's own.
  void Handle(ErrorCode) override { RaiseError(ErrorCode::kDeviceIOError); }
};

TEST(UntrappedFailure, FailureInsideTheTrapIsNotTrappedAgain) {
  FakePlatform fake;
  Runtime rt(fake.platform);
  FailingTrap trap;
  rt.InstallTrap(trap);
  EXPECT_THROW(rt.Do([] { RaiseError(ErrorCode::kOverflow); }), EndOfRun);
  EXPECT_EQ(fake.console.output, "\r\nDevice I/O error in module KORVEL inside the error trap\r\n");
}

}  // namespace
}  // namespace korvel
