#include "postoffice/user_text.h"

#include <gtest/gtest.h>

#include "text/test_support.h"

namespace korvel {
namespace {

TEST(UserTextProbes, MissingOrEmptyFilePrintsTwoLinesAndIsDeleted) {
  struct Row {
    std::function<bool(Runtime&)> probe;
    std::string file, lines;
  };
  const Row rows[] = {
      {ProbeSizeCheckText, "KORVEL.TXT",
       Lines({"KORVEL.TXT does not exist. This file contains the message that is sent",
              "to a user if their MailBox is over # Bytes."})},
      {[](Runtime& rt) { return ProbeMsgLogText(rt, " 10"); }, "msglog.txt",
       Lines({"MSGLOG.TXT does not exist. This file contains the message that is sent",
              "to a user if their Message Log is over  10 messages."})},
      {[](Runtime& rt) { return ProbeTrashText(rt, "7"); }, "Trash.txt",
       Lines({"Trash.txt does not exist. This file contains the message that is sent",
              "to a user if their Trashfolder contains messages over 7 days old."})},
  };
  for (const Row& row : rows) {
    for (bool exists_empty : {false, true}) {
      TestRun run;
      if (exists_empty) run.fake.files.Put(row.file, "");
      EXPECT_TRUE(row.probe(run.rt)) << row.file;
      EXPECT_EQ(run.output(), row.lines) << row.file;
      EXPECT_FALSE(run.fake.files.Exists(row.file)) << row.file;
      EXPECT_TRUE(run.trap.codes.empty()) << row.file;
    }
    TestRun present;
    present.fake.files.Put(row.file, "abc");
    EXPECT_FALSE(row.probe(present.rt)) << row.file;
    EXPECT_EQ(present.output(), "");
    EXPECT_EQ(present.fake.files.Contents(row.file), "abc");
  }
}

TEST(UserTextProbes, FileThatCannotBeProbedCountsAsMissingButIsKept) {
  TestRun run;
  run.fake.files.Put("KORVEL.TXT", "the administrator's text");
  run.fake.files.SetReadOnly("KORVEL.TXT");
  EXPECT_TRUE(ProbeSizeCheckText(run.rt));
  EXPECT_EQ(run.trap.codes, std::vector<ErrorCode>{ErrorCode::kPathFileAccessError});
  EXPECT_EQ(run.fake.files.Contents("KORVEL.TXT"), "the administrator's text");
}

}  // namespace
}  // namespace korvel
