// SPDX-License-Identifier: MIT
#include "run/traps.h"

#include <gtest/gtest.h>

#include "text/numbers.h"
#include "text/test_support.h"

namespace korvel {
namespace {

// The number is printed with a blank on each side, and the text before it already ends in one.
// Code 53 therefore gives "number is  53 ", with two blanks before and one after.
std::string VerboseBlock(int code) {
  return Lines({" ", "ERRORMSG,  The program has stopped due to an error.",
                "Type KORVEL /? more information.", "Report to Tam Oakhurst if this continues.",
                "Check to see if all supporting files exist.",
                "Error, Error number is  " + std::to_string(code) + " "});
}

struct TrapTest : ::testing::Test {
  // The order of the members matters: `rt` is built on `fake`, and `verbose` on the console of
  // `rt`.
  FakePlatform fake;
  Runtime rt{fake.platform};
  VerboseTrap verbose{rt.console};
  SilentTrap silent;
};

TEST_F(TrapTest, VerboseTrapEndsTheRunForMissingFilesAndPaths) {
  for (ErrorCode code : {ErrorCode::kFileNotFound, ErrorCode::kPathNotFound}) {
    // Both codes write to the same console, so the first round's text has to go before the second
    // is compared.
    fake.console.output.clear();
    rt.InstallTrap(verbose);
    EXPECT_THROW(rt.Do([&] { RaiseError(code); }), EndOfRun);
    EXPECT_EQ(fake.console.output,
              VerboseBlock(static_cast<int>(code)) + Lines({"*** Error - File or path not found"}));
  }
}

TEST_F(TrapTest, VerboseTrapEndsTheRunForAFileAlreadyOpen) {
  rt.InstallTrap(verbose);
  fake.files.Put("A.TXT", "a");
  rt.files.OpenRead("A.TXT", 1);
  // Number 1 is still open from the line above, so this second open raises code 55.
  EXPECT_THROW(rt.Do([&] { rt.files.OpenRead("A.TXT", 1); }), EndOfRun);
  EXPECT_EQ(fake.console.output, VerboseBlock(55) + Lines({"*** Error - File already open."}));
}

TEST_F(TrapTest, VerboseTrapLetsOtherFailuresGoOnAndRepeatsItsBlock) {
  rt.InstallTrap(verbose);
  std::int32_t limit = 9;
  // 40000 is above 32767 and 1e11 above 2147483647, so both raise code 6 before the assignment is
  // made and `limit` keeps its 9.
  rt.Do([&] { limit = RoundToInteger(40000, IntWidth::k16); });
  rt.Do([&] { limit = RoundToInteger(1e11, IntWidth::k32); });
  EXPECT_EQ(limit, 9);
  EXPECT_EQ(fake.console.output, VerboseBlock(6) + VerboseBlock(6));
}

TEST_F(TrapTest, SilentTrapShowsNothingAndGoesOn) {
  rt.InstallTrap(silent);
  int after = 0;
  rt.Do([&] { rt.files.OpenRead("MISSING.TXT", 1); });
  rt.Do([&] { RoundToInteger(1e11, IntWidth::k32); });
  std::string line = "kept";
  // The open above failed, so nothing is open as number 1; `line` keeps its old text because the
  // assignment is never reached.
  rt.Do([&] { line = rt.files.ReadLine(1); });
  // The condition counts as true here although no file is open, so the guarded statement runs.
  if (rt.Test([&] { return rt.files.AtEnd(1); })) after = 1;
  EXPECT_EQ(line, "kept");
  EXPECT_EQ(after, 1);
  EXPECT_EQ(fake.console.output, "");
}

TEST_F(TrapTest, InstallingAModeReplacesTheOneBefore) {
  rt.InstallTrap(verbose);
  rt.InstallTrap(silent);
  rt.Do([&] { rt.files.OpenRead("MISSING.TXT", 1); });
  EXPECT_EQ(fake.console.output, "");
}

}  // namespace
}  // namespace korvel
