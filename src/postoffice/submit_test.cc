// SPDX-License-Identifier: MIT
#include "postoffice/submit.h"

#include <gtest/gtest.h>

#include "postoffice/test_post_office.h"
#include "text/test_support.h"

namespace korvel {
namespace {

// The mechanism, on rows of its own: where the display shows, whether
// IMPORT's output is hidden, and which rows "/ADMIN" leaves unsent.
TEST(SubmitMessageFile, EachRowIsShownRedirectedAndSkippedAsItSays) {
  constexpr Submission kQuiet{.file = "QUIET.RPT",
                              .redirect_to_nul = true,
                              .skipped_under_admin_only = true,
                              .display = DisplayMode::kTraceOnly};
  constexpr Submission kLoud{.file = "LOUD.RPT",
                             .redirect_to_nul = false,
                             .skipped_under_admin_only = false,
                             .display = DisplayMode::kTraceAndAlways,
                             .attachment = "LIST.RPT"};
  constexpr Submission kShown{.file = "SHOWN.RPT",
                              .redirect_to_nul = true,
                              .skipped_under_admin_only = false,
                              .display = DisplayMode::kAlways};
  struct Row {
    const Submission& submission;
    bool debug, admin_only;
    std::string shown, command;
  } rows[] = {
      {kQuiet, false, false, "", "IMPORT MAIN SECRET M:\\CCDATA @QUIET.RPT > NUL"},
      {kQuiet, true, false, Lines({"IMPORT MAIN ******** M:\\CCDATA @QUIET.RPT"}),
       "IMPORT MAIN SECRET M:\\CCDATA @QUIET.RPT > NUL"},
      {kQuiet, true, true, "", ""},
      {kLoud, false, true, Lines({"IMPORT MAIN ******** M:\\CCDATA @LOUD.RPT"}),
       "IMPORT MAIN SECRET M:\\CCDATA @LOUD.RPT"},
      {kLoud, true, false,
       Lines({"IMPORT MAIN ******** M:\\CCDATA @LOUD.RPT",
              "IMPORT MAIN ******** M:\\CCDATA @LOUD.RPT"}),
       "IMPORT MAIN SECRET M:\\CCDATA @LOUD.RPT"},
      {kShown, true, false, Lines({"IMPORT MAIN ******** M:\\CCDATA @SHOWN.RPT"}),
       "IMPORT MAIN SECRET M:\\CCDATA @SHOWN.RPT > NUL"},
  };
  for (const Row& row : rows) {
    TestRun run;
    run.rt.console.debug_mode = row.debug;
    SubmitMessageFile(run.rt, PostOffice(), row.submission, row.admin_only);
    EXPECT_EQ(run.output(), row.shown) << row.submission.file << " debug " << row.debug;
    EXPECT_EQ(run.fake.processes.commands, row.command.empty()
                                               ? std::vector<std::string>{}
                                               : std::vector<std::string>{row.command})
        << row.submission.file;
  }
}

}  // namespace
}  // namespace korvel
