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
  // Designated initializers have to follow the member order of Submission. The three submissions
  // differ in display, redirection and the "/ADMIN" mark, so that each effect shows up in some
  // row.
  constexpr Submission kQuiet{.file = "QUIET.RPT",
                              .redirect_to_nul = true,
                              .skipped_under_admin_only = true,
                              .display = DisplayMode::kTraceOnly};
  // LIST.RPT is never put among the fake files, yet the rows expect IMPORT to run: outside a dry
  // run, an attachment that is simply absent does not hold the message back.
  constexpr Submission kLoud{.file = "LOUD.RPT",
                             .redirect_to_nul = false,
                             .skipped_under_admin_only = false,
                             .display = DisplayMode::kTraceAndAlways,
                             .attachment = "LIST.RPT"};
  constexpr Submission kShown{.file = "SHOWN.RPT",
                              .redirect_to_nul = true,
                              .skipped_under_admin_only = false,
                              .display = DisplayMode::kAlways};
  // `shown` is the whole console output and `command` the one command line expected to run; an
  // empty text stands for nothing shown or nothing run. The password is masked in `shown` but
  // stands in full in `command`, and " > NUL" appears only in the latter.
  struct Row {
    // A reference is enough, since the submissions are locals declared before the rows and outlive
    // them.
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
    // A new run for each row, because output and commands pile up within a run and the comparisons
    // below are with the whole of both.
    TestRun run;
    run.rt.console.debug_mode = row.debug;
    SubmitMessageFile(run.rt, PostOffice(), row.submission, row.admin_only);
    EXPECT_EQ(run.output(), row.shown) << row.submission.file << " debug " << row.debug;
    // An empty `command` has to become an empty list; a list holding one empty text would mean
    // that an empty command ran.
    EXPECT_EQ(run.fake.processes.commands, row.command.empty()
                                               ? std::vector<std::string>{}
                                               : std::vector<std::string>{row.command})
        << row.submission.file;
  }
}

// A dry run: an IMPORT that does not say it composes dry runs never runs
// a message; what it would have taken is kept, under names that say its
// order, kind, check and recipient, in characters safe anywhere, and
// counted.
TEST(SubmitMessageFile, DryRunKeepsTheMessagesInsteadOfRunningImport) {
  // The size warning is handed over with a recipient and the report below without one, which is
  // what the kept names and the two counts then reflect.
  constexpr Submission kWarning{.file = "KV_USER.RPT",
                                .redirect_to_nul = true,
                                .skipped_under_admin_only = true,
                                .display = DisplayMode::kAlways,
                                .check = "size"};
  constexpr Submission kReport{.file = "ADMIN.RPT",
                               .redirect_to_nul = false,
                               .skipped_under_admin_only = false,
                               .display = DisplayMode::kTraceOnly,
                               .attachment = "MAILBOX.RPT",
                               .check = "size"};
  TestRun run;
  run.fake.platform.dry_run_directory = "dry";
  // The hex escape ends at the slash, which is no hex digit. A letter from A to F or a digit
  // straight after \x81 would be taken into the escape.
  run.fake.files.Put("KV_USER.RPT", "Message: \r\nTo: ../ETC\x81/X\r\n");
  run.fake.files.Put("ADMIN.RPT", "the report");
  run.fake.files.Put("MAILBOX.RPT", "the list");
  SubmitMessageFile(run.rt, PostOffice(), kWarning, false, "../ETC\x81/X");
  // Needed for the report's display, which is kTraceOnly; the warning before it is kAlways and
  // shows without debug mode. It stays on for the third call, which still shows nothing.
  run.rt.console.debug_mode = true;
  SubmitMessageFile(run.rt, PostOffice(), kReport, false);
  SubmitMessageFile(run.rt, PostOffice(), kWarning, true, "SKIPPED");  // /ADMIN: not kept
  // IMPORT was asked once whether it composes, with a word that is no
  // message to deliver.
  EXPECT_EQ(run.fake.processes.commands, std::vector<std::string>{"IMPORT --dry-run > NUL"});
  EXPECT_EQ(run.output(),
            Lines({"IMPORT MAIN ******** M:\\CCDATA @KV_USER.RPT (dry run: not sent)",
                   "IMPORT MAIN ******** M:\\CCDATA @ADMIN.RPT (dry run: not sent)"}));
  EXPECT_EQ(run.fake.outside.directories, std::vector<std::string>{"dry"});
  // The recipient "../ETC\x81/X" becomes "_._ETC__X": the leading dot, both slashes and the byte
  // 0x81 each turn into "_", while the second dot stays. Only the name is changed, not the text
  // kept. The attachment shares its report's number, 002, and adds its own name at the end.
  EXPECT_EQ(run.fake.outside.files,
            (std::map<std::string, std::string>{
                {"dry/001-warning-size-_._ETC__X.RPT", "Message: \r\nTo: ../ETC\x81/X\r\n"},
                {"dry/002-report-size-ADMINISTRATORS.RPT", "the report"},
                {"dry/002-report-size-ADMINISTRATORS-MAILBOX.RPT", "the list"}}));
  // Messages are counted, not files: the report and its attachment make two files but one report.
  // The call skipped under "/ADMIN" adds nothing.
  EXPECT_EQ(run.rt.not_sent.warnings, 1);
  EXPECT_EQ(run.rt.not_sent.reports, 1);
  EXPECT_EQ(run.rt.sent.warnings + run.rt.sent.reports, 0);
  EXPECT_TRUE(run.rt.undone.empty());
}

// Two messages are submitted and only the first fails to be kept, which shows that a failure
// neither ends the dry run nor lets IMPORT have the message.
TEST(SubmitMessageFile, DryRunThatCannotKeepAMessageSaysSoAndStillSendsNothing) {
  constexpr Submission kWarning{.file = "UMSGLOG.RPT",
                                .redirect_to_nul = true,
                                .skipped_under_admin_only = true,
                                .display = DisplayMode::kTraceOnly,
                                .check = "msglog"};
  TestRun run;
  // With the slash already there, the paths below still have a single one, the same as for "dry".
  run.fake.platform.dry_run_directory = "dry/";
  run.fake.files.Put("UMSGLOG.RPT", "warning");
  // Matches the kept name of the first message only; the second begins with "002-" and is written.
  run.fake.outside.fail_commit = "001-";
  SubmitMessageFile(run.rt, PostOffice(), kWarning, false, "A");
  SubmitMessageFile(run.rt, PostOffice(), kWarning, false, "B");
  EXPECT_EQ(run.fake.processes.commands, std::vector<std::string>{"IMPORT --dry-run > NUL"});
  EXPECT_EQ(run.rt.undone.Line(),
            "Not done as asked: dry run: a message could not be kept "
            "(dry/001-warning-msglog-A.RPT: No space left on device)");
  // The failed message has used up number 001, so the second is still 002 and the numbers follow
  // the order of submission.
  EXPECT_EQ(run.fake.outside.files,
            (std::map<std::string, std::string>{{"dry/002-warning-msglog-B.RPT", "warning"}}));
  // Both count: a message that could not be kept was not sent either.
  EXPECT_EQ(run.rt.not_sent.warnings, 2);
}

// An IMPORT that composes dry runs is given each message kept, the kept
// file's order in the variable it reads; what it says of each recipient
// goes into the record, and nothing counts as sent.
TEST(SubmitMessageFile, DryRunHandsEachKeptMessageToAnImportThatComposesIt) {
  constexpr Submission kWarning{.file = "KV_USER.RPT",
                                .redirect_to_nul = true,
                                .skipped_under_admin_only = true,
                                .display = DisplayMode::kAlways,
                                .check = "size"};
  TestRun run;
  run.fake.platform.dry_run_directory = "dry";
  run.fake.files.Put("KV_USER.RPT", "Message: \r\nTo: Alice Smith\r\n");
  // This answer to the question is what makes IMPORT run below; in the dry runs above it gives
  // none, and the question is the only command.
  run.fake.processes.errors["--dry-run"] = {
      "IMPORT: composes each message of a dry run, delivering none"};
  run.fake.processes.errors["@KV_USER.RPT"] = {
      "IMPORT: \"Alice Smith\" would reach its address alice@example.org "
      "(001-warning-size-alice.eml)"};
  std::vector<std::string> passed;
  // The variable is copied at each run, since the map has one value per name and the second
  // message would replace the first. The test on the file name leaves the "--dry-run" question
  // out.
  run.fake.processes.action = [&](const std::string& command) {
    if (command.find("@KV_USER.RPT") != std::string::npos) {
      passed.push_back(run.fake.processes.passed["KORVEL_DRY_RUN_MESSAGE"]);
    }
    return 0;
  };
  // The same message twice, to tell apart what happens once a run (the question, the recorded
  // line) from what happens for each message (the number, the count).
  SubmitMessageFile(run.rt, PostOffice(), kWarning, false, "Alice Smith");
  SubmitMessageFile(run.rt, PostOffice(), kWarning, false, "Alice Smith");
  EXPECT_EQ(run.fake.processes.commands,
            (std::vector<std::string>{"IMPORT --dry-run > NUL",
                                      "IMPORT MAIN SECRET M:\\CCDATA @KV_USER.RPT > NUL",
                                      "IMPORT MAIN SECRET M:\\CCDATA @KV_USER.RPT > NUL"}))
      << "asked once a run";
  EXPECT_EQ(passed, (std::vector<std::string>{"001-warning-size", "002-warning-size"}));
  // IMPORT says the same line at both runs, and the record holds it once.
  EXPECT_EQ(run.rt.said.lines,
            std::vector<std::string>{"IMPORT: \"Alice Smith\" would reach its address "
                                     "alice@example.org (001-warning-size-alice.eml)"});
  EXPECT_EQ(run.rt.not_sent.warnings, 2);
  EXPECT_EQ(run.rt.sent.warnings, 0);
  EXPECT_TRUE(run.rt.undone.empty());
}

// A password the interpreter would act on forms no command (the trap says
// so): a real run sends nothing, and a dry run keeps and counts nothing.
TEST(SubmitMessageFile, DryRunKeepsNothingThatImportWouldNotHaveBeenGiven) {
  constexpr Submission kWarning{.file = "TRSHLOG.RPT",
                                .redirect_to_nul = true,
                                .skipped_under_admin_only = true,
                                .display = DisplayMode::kAlways,
                                .check = "trash"};
  TestRun run;
  run.fake.platform.dry_run_directory = "dry";
  // The message is there to be kept, so the empty directory below comes from the refused password
  // and not from a missing file.
  run.fake.files.Put("TRSHLOG.RPT", "warning");
  Settings settings = PostOffice();
  // The bar is one of the interpreter's special characters, so building the command raises error 5
  // before there is any command or display.
  settings.PoPass = "A|B";
  SubmitMessageFile(run.rt, settings, kWarning, false, "A");
  EXPECT_EQ(run.trap.codes, std::vector<ErrorCode>{ErrorCode::kIllegalFunctionCall});
  // The display is kAlways and is still printed, but as an empty line, since no command was formed
  // to fill it.
  EXPECT_EQ(run.output(), Lines({""}));
  EXPECT_TRUE(run.fake.outside.files.empty());
  EXPECT_EQ(run.rt.not_sent.warnings, 0);
}

}  // namespace
}  // namespace korvel
