// SPDX-License-Identifier: MIT
#include "postoffice/import_message.h"

#include <gtest/gtest.h>

#include "text/test_support.h"

namespace korvel {
namespace {

// Checks the message files byte for byte, by writing them through a fake file system and reading
// back what it holds. Report builds an administrators' report in which just the administrator
// names vary, so a difference between rows can come from the recipient lines alone. The warning
// tests call WriteUserWarning directly, for both forms of the user text and for a file that cannot
// be opened.
std::string Report(const std::array<std::string, 4>& admins) {
  TestRun run;
  Settings s;
  s.AdminNames = admins;
  // The body's second line is empty, to show that it reaches the file as a blank line.
  WriteAdminReport(run.rt, "ADMIN.RPT", s,
                   {"Veldrane",
                    "Subject: 0 user(s) are over limit of 2000 KBytes.",
                    {"body one", ""},
                    "MAILBOX.RPT"});
  return run.fake.files.Contents("ADMIN.RPT");
}

TEST(WriteRecipientLines, AdministratorsInOrderSkippingGaps) {
  struct Row {
    std::array<std::string, 4> admins;
    std::string recipients;
  };
  // The first two rows differ in the later names yet expect the same line, since an empty first
  // name ends the search. The others leave gaps in the middle or at the end.
  const Row rows[] = {
      {{"", "", "", ""}, Lines({"To: Administrator"})},
      {{"", "LEE", "TAM", "PAT"}, Lines({"To: Administrator"})},
      {{"PAT", "", "TAM", ""}, Lines({"To: PAT", "To: TAM"})},
      {{"PAT", "LEE", "TAM", "INES"}, Lines({"To: PAT", "To: LEE", "To: TAM", "To: INES"})},
      {{"PAT", "", "", "INES"}, Lines({"To: PAT", "To: INES"})},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Report(row.admins),
              "Message:\r\n" + row.recipients +
                  Lines({"From: Veldrane", "Subject: 0 user(s) are over limit of 2000 KBytes.",
                         "Contents:", "body one", "", "File item: MAILBOX.RPT"}))
        << row.admins[0] << "/" << row.admins[1] << "/" << row.admins[2];
  }
}

TEST(WriteUserWarning, IncludesTheUserTextOrSaysThereIsNone) {
  for (bool missing : {false, true}) {
    TestRun run;
    // The older text is there so that a file opened without being emptied, or appended to, would
    // show in the comparison.
    run.fake.files.Put("KV_USER.RPT", "an older warning that is much longer than the new one");
    WriteUserWarning(run.rt, "KV_USER.RPT",
                     {"Veldrane", "Oakhurst, Tamsin Bartholomew",
                      "Subject: Your mailbox size is 2500 KBytes. The limit is 2000 KBytes.",
                      "KORVEL.TXT", missing});
    std::string tail =
        missing ? Lines({std::string(42, ' '), "No message was prepared by the Administrator."})
                : Lines({"Include: KORVEL.TXT"});
    EXPECT_EQ(
        run.fake.files.Contents("KV_USER.RPT"),
        Lines(
            {"Message: ", "From: Veldrane", "To: Oakhurst, Tamsin Bartholomew", "Priority: URGENT",
             "Subject: Your mailbox size is 2500 KBytes. The limit is 2000 KBytes.", "Contents:"}) +
            tail)
        << "missing " << missing;
    // The fake's handles are counted after both forms, so a path that skipped the close would be
    // caught.
    EXPECT_EQ(run.fake.files.OpenHandles(), 0);
  }
}

TEST(WriteUserWarning, FileThatCannotBeCreatedIsLeftToTheTrap) {
  TestRun run;
  // Only the open fails; the statements after it still run against a channel that has no file.
  run.fake.files.Fail(FileCall::kOpen, "UMSGLOG.RPT", ErrorCode::kPermissionDenied);
  WriteUserWarning(run.rt, "UMSGLOG.RPT",
                   {"MessageLog Date Checker", "PAT", "Subject:", "msglog.TXT", false});
  // Just the first code is checked, because the later writes are statements of their own and may
  // reach the trap as well.
  EXPECT_EQ(run.trap.codes.front(), ErrorCode::kPermissionDenied);
  EXPECT_FALSE(run.fake.files.Exists("UMSGLOG.RPT"));
  // The failed open must not leave its channel taken, or later files would have fewer to use.
  EXPECT_EQ(run.rt.files.OpenCount(), 0);
}

}  // namespace
}  // namespace korvel
