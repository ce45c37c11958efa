// SPDX-License-Identifier: MIT
#include "postoffice/user_text.h"

#include <gtest/gtest.h>

#include "text/test_support.h"

namespace korvel {
namespace {

// The mechanism, on a text of its own: a missing or empty file gives the
// two lines and is deleted (the probe made the empty one); a file with a
// text says nothing and stays.
TEST(ProbeUserText, MissingOrEmptyGivesTheTwoLinesAndIsDeleted) {
  auto probe = [](Runtime& rt) {
    return ProbeUserText(rt, "Note.txt", "note.txt", {"NOTE.TXT", " is missing"},
                         {"for ", "7", " days"});
  };
  for (bool exists_empty : {false, true}) {
    TestRun run;
    if (exists_empty) run.fake.files.Put("Note.txt", "");
    EXPECT_TRUE(probe(run.rt));
    EXPECT_EQ(run.output(), Lines({"NOTE.TXT is missing", "for 7 days"}));
    EXPECT_FALSE(run.fake.files.Exists("note.txt"));
  }
  TestRun present;
  present.fake.files.Put("NOTE.TXT", "text");
  EXPECT_FALSE(probe(present.rt));
  EXPECT_EQ(present.output(), "");
  EXPECT_EQ(present.fake.files.Contents("NOTE.TXT"), "text");
}

}  // namespace
}  // namespace korvel
