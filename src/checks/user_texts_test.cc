// SPDX-License-Identifier: MIT
#include "checks/user_texts.h"

#include <gtest/gtest.h>

#include "text/test_support.h"

namespace korvel {
namespace {

// Runs the three probes against fake files and checks their answer, the two console lines and what
// becomes of the file. A missing and an empty file give the same answer and lines, and an empty
// one is deleted afterwards, unless it is read-only. A file with text is reported as present,
// prints nothing and keeps its contents.
TEST(UserTextProbes, MissingOrEmptyFilePrintsTwoLinesAndIsDeleted) {
  struct Row {
    // Gives all three probes one shape; the lambdas below fix the days for the two that need them.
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
    // The first pass has no file at all, the second an empty one.
    for (bool exists_empty : {false, true}) {
      TestRun run;
      if (exists_empty) run.fake.files.Put(row.file, "");
      EXPECT_TRUE(row.probe(run.rt)) << row.file;
      EXPECT_EQ(run.output(), row.lines) << row.file;
      EXPECT_FALSE(run.fake.files.Exists(row.file)) << row.file;
      // Neither case may raise a runtime error, though the first one looks for a file that is not
      // there.
      EXPECT_TRUE(run.trap.codes.empty()) << row.file;
    }
    TestRun present;
    present.fake.files.Put(row.file, "abc");
    EXPECT_FALSE(row.probe(present.rt)) << row.file;
    EXPECT_EQ(present.output(), "");
    EXPECT_EQ(present.fake.files.Contents(row.file), "abc");
  }
}

// A text the administrator keeps read-only is there all the same; an
// empty one is missing, but cannot be deleted and stays.
TEST(UserTextProbes, ReadOnlyFileIsReadAndAnEmptyOneKept) {
  TestRun run;
  run.fake.files.Put("KORVEL.TXT", "the administrator's text");
  run.fake.files.SetReadOnly("KORVEL.TXT");
  EXPECT_FALSE(ProbeSizeCheckText(run.rt));
  EXPECT_EQ(run.output(), "");
  // A probe that needed write access would fail on this file.
  EXPECT_TRUE(run.trap.codes.empty());
  EXPECT_EQ(run.fake.files.Contents("KORVEL.TXT"), "the administrator's text");

  TestRun empty;
  empty.fake.files.Put("KORVEL.TXT", "");
  empty.fake.files.SetReadOnly("KORVEL.TXT");
  EXPECT_TRUE(ProbeSizeCheckText(empty.rt));
  EXPECT_NE(empty.output().find("KORVEL.TXT does not exist."), std::string::npos);
  // The probe still answers true, so the answer does not depend on the deletion.
  EXPECT_TRUE(empty.fake.files.Exists("KORVEL.TXT"));
}

}  // namespace
}  // namespace korvel
