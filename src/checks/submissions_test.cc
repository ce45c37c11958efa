// SPDX-License-Identifier: MIT
#include "checks/submissions.h"

#include <gtest/gtest.h>

#include "postoffice/test_post_office.h"
#include "text/test_support.h"

namespace korvel {
namespace {

// Runs SubmitMessageFile with the submissions of the checks against a fake process runner, and
// compares what the console shows with the command that is really run. The runner's action
// supplies IMPORT's exit status or captures the state at the moment of the run. The later tests
// follow that status into the run's records: warnings sent, warnings held back, and the things not
// done. Each case builds its own TestRun, so no output, command or count carries over from another
// case.
TEST(SubmitMessageFile, DisplayModesAndRedirection) {
  struct Row {
    const Submission& submission;
    bool debug;
    std::string shown, command;
  };
  // The shown form differs from the command in two ways: asterisks stand where the password goes,
  // and "> NUL" is left out.
  const std::string kv = "IMPORT MAIN ******** M:\\CCDATA @KV_USER.RPT";
  const std::string um = "IMPORT MAIN ******** M:\\CCDATA @UMSGLOG.RPT";
  const std::string tr = "IMPORT MAIN ******** M:\\CCDATA @TRSHLOG.RPT";
  const std::string ad = "IMPORT MAIN ******** M:\\CCDATA @ADMIN.RPT";
  const Row rows[] = {
      {kSizeUserWarning, false, "", "IMPORT MAIN SECRET M:\\CCDATA @KV_USER.RPT > NUL"},
      {kSizeUserWarning, true, Lines({kv}), "IMPORT MAIN SECRET M:\\CCDATA @KV_USER.RPT > NUL"},
      {kSizeAdminReport, true, Lines({ad}), "IMPORT MAIN SECRET M:\\CCDATA @ADMIN.RPT"},
      {kMsgLogUserWarning, false, Lines({um}), "IMPORT MAIN SECRET M:\\CCDATA @UMSGLOG.RPT > NUL"},
      {kMsgLogUserWarning, true, Lines({um, um}),
       "IMPORT MAIN SECRET M:\\CCDATA @UMSGLOG.RPT > NUL"},
      {kTrashUserWarning, false, Lines({tr}), "IMPORT MAIN SECRET M:\\CCDATA @TRSHLOG.RPT > NUL"},
      {kTrashUserWarning, true, Lines({tr}), "IMPORT MAIN SECRET M:\\CCDATA @TRSHLOG.RPT > NUL"},
      {kMsgLogAdminReport, false, "", "IMPORT MAIN SECRET M:\\CCDATA @ADMIN.RPT > NUL"},
      {kTrashAdminReport, true, Lines({ad}), "IMPORT MAIN SECRET M:\\CCDATA @ADMIN.RPT > NUL"},
  };
  for (const Row& row : rows) {
    TestRun run;
    run.rt.console.debug_mode = row.debug;
    SubmitMessageFile(run.rt, PostOffice(), row.submission, false);
    EXPECT_EQ(run.output(), row.shown) << row.submission.file << " debug " << row.debug;
    // Comparing the whole vector also proves that IMPORT ran exactly once, even where its line is
    // shown twice.
    EXPECT_EQ(run.fake.processes.commands, std::vector<std::string>{row.command})
        << row.submission.file;
  }
}

TEST(SubmitMessageFile, AnnouncementStandsBetweenDisplayAndRun) {
  TestRun run;
  run.rt.console.debug_mode = true;
  std::string shown_at_run;
  // The action is called while the command runs, so the copy holds only what was printed before
  // IMPORT started. Checking the output afterwards could not tell the order.
  run.fake.processes.action = [&](const std::string&) {
    shown_at_run = run.output();
    return 0;
  };
  SubmitMessageFile(run.rt, PostOffice(), kTrashAdminReport, false, {},
                    "Sending Trash folder report to Administrator(s)");
  // The trace comes first, then an empty line and the announcement, all before the run.
  EXPECT_EQ(shown_at_run, Lines({"IMPORT MAIN ******** M:\\CCDATA @ADMIN.RPT", "",
                                 "Sending Trash folder report to Administrator(s)"}));
}

TEST(SubmitMessageFile, ImportThatExitsWithAnErrorIsNotedEachTime) {
  TestRun run;
  int status = 0;
  // Captures status by reference, so changing the variable below changes what later runs return.
  run.fake.processes.action = [&](const std::string&) { return status; };
  SubmitMessageFile(run.rt, PostOffice(), kSizeUserWarning, false);
  EXPECT_TRUE(run.rt.undone.empty());
  status = 5;
  SubmitMessageFile(run.rt, PostOffice(), kSizeUserWarning, false);
  SubmitMessageFile(run.rt, PostOffice(), kSizeUserWarning, false);
  SubmitMessageFile(run.rt, PostOffice(), kSizeAdminReport, false);
  // Failures with the same text share an entry that counts them, while another file gets its own
  // entry. Two failed warnings and one failed report thus give "(2 times)" and a second part
  // without a count.
  EXPECT_EQ(run.rt.undone.Line(),
            "Not done as asked: IMPORT @KV_USER.RPT exited with status 5 (2 times); "
            "IMPORT @ADMIN.RPT exited with status 5");
}

// Why, not only that: what IMPORT said on its standard error stays beside
// what was not done.
TEST(SubmitMessageFile, WhatImportSaidStaysBesideWhatWasNotDone) {
  TestRun run;
  run.fake.processes.action = [](const std::string&) { return 1; };
  // The key is looked for anywhere in the command line, so these lines go with each command that
  // names KV_USER.RPT.
  run.fake.processes.errors["@KV_USER.RPT"] = {"IMPORT: not delivered to bob: over quota"};
  SubmitMessageFile(run.rt, PostOffice(), kSizeUserWarning, false);
  SubmitMessageFile(run.rt, PostOffice(), kSizeUserWarning, false);
  ASSERT_EQ(run.rt.undone.entries().size(), 1u);
  EXPECT_EQ(run.rt.undone.entries()[0].times, 2);
  // Both runs said the same thing, yet it is kept once; the count of 2 is in times, not in
  // repeated lines.
  EXPECT_EQ(run.rt.undone.entries()[0].said,
            (std::vector<std::string>{"IMPORT: not delivered to bob: over quota"}));
  // The summary line gives the status and count only; what IMPORT said stays in the entry.
  EXPECT_EQ(run.rt.undone.Line(),
            "Not done as asked: IMPORT @KV_USER.RPT exited with status 1 (2 times)");
}

// A warning the store's pace held back is neither sent nor a failure; one
// delivered while the pace could not be kept is delivered, and the pace
// is what was not done.
TEST(SubmitMessageFile, ImportsAnswerTellsHeldBackFromDelivered) {
  // Statuses 2 and 3 have meanings of their own: 2 counts as held back with nothing undone, 3 as
  // sent with the pace noted. Status 1 counts as neither sent nor held back and is noted as a
  // failure.
  struct Row {
    int status;
    int sent, held;
    std::string undone;
  } rows[] = {
      {0, 1, 0, ""},
      {2, 0, 1, ""},
      {3, 1, 0, "Not done as asked: the reminder pace could not be kept"},
      {1, 0, 0, "Not done as asked: IMPORT @KV_USER.RPT exited with status 1"},
  };
  for (const Row& row : rows) {
    TestRun run;
    run.fake.processes.action = [&](const std::string&) { return row.status; };
    SubmitMessageFile(run.rt, PostOffice(), kSizeUserWarning, false);
    EXPECT_EQ(run.rt.sent.warnings, row.sent) << row.status;
    EXPECT_EQ(run.rt.held_back, row.held) << row.status;
    EXPECT_EQ(run.rt.undone.empty() ? "" : run.rt.undone.Line(), row.undone) << row.status;
  }
}

TEST(SubmitMessageFile, AdminOnlySkipsJustTheUserWarnings) {
  for (const Submission* submission :
       {&kSizeUserWarning, &kMsgLogUserWarning, &kTrashUserWarning}) {
    TestRun run;
    // Debug mode makes every one of these warnings show its command when submitted, so empty
    // output proves the skip. Without it kSizeUserWarning would print nothing either way.
    run.rt.console.debug_mode = true;
    SubmitMessageFile(run.rt, PostOffice(), *submission, true);
    EXPECT_TRUE(run.fake.processes.commands.empty()) << submission->file;
    EXPECT_EQ(run.output(), "") << submission->file;
  }
  for (const Submission* submission :
       {&kSizeAdminReport, &kMsgLogAdminReport, &kTrashAdminReport}) {
    TestRun run;
    SubmitMessageFile(run.rt, PostOffice(), *submission, true);
    EXPECT_EQ(run.fake.processes.commands.size(), 1u) << submission->file;
  }
}

}  // namespace
}  // namespace korvel
