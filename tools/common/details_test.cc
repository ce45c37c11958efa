// SPDX-License-Identifier: MIT
#include "common/details.h"

#include <gtest/gtest.h>

namespace korvel::tools {
namespace {

// Checks the texts a warning gets against exact strings, and the days read back from a warning's
// subject. The space table is compared whole, so a change of a width, a rounding or the sort order
// shows at once: 120500 of 2000000 bytes is 6.025 and prints as 6 %, while 1500 bytes print as 1
// KBytes and 0 %. The age text is compared only in part, because its date depends on the time
// zone.
TEST(Details, TheSpaceGoesLargestFirstWithItsShare) {
  EXPECT_EQ(WhereTheSpaceWent({{"INBOX", 3, 120500}, {"Sent", 2, 1500}, {"Archive", 40, 1878000}}),
            "\nWhere the space went:\n\n"
            "  Folder   Messages            Size  Share\n"
            "  Archive        40     1878 KBytes   94 %\n"
            "  INBOX           3      120 KBytes    6 %\n"
            "  Sent            2        1 KBytes    0 %\n"
            "  Total          45     2000 KBytes  100 %\n");
  EXPECT_EQ(WhereTheSpaceWent({}), "");
  // An empty mailbox: no share to divide.
  EXPECT_NE(WhereTheSpaceWent({{"INBOX", 0, 0}}).find(" 0 KBytes    0 %\n  Total"),
            std::string::npos);
}

TEST(Details, TheOldMessagesWithTheirSizeAndTheOldest) {
  Figures old;
  old.old = 3;
  old.old_bytes = 12001;
  old.oldest = 1790000000;  // 2026-09-21 in most of the world
  std::string text = OldMessagesText(Folder::kTrash, 10, old);
  // rfind with position 0 finds the text only at the very start, so this is a test for a prefix.
  // It stops before the last digit of the day, which differs between time zones.
  EXPECT_EQ(text.rfind("\nYour Trash folder holds 3 messages older than 10 days, 12 KBytes in all;"
                       " the oldest is from 2026-09-2",
                       0),
            0u)
      << text;
  old.old = 1;
  EXPECT_NE(OldMessagesText(Folder::kMessageLog, 7, old).find("Sent folder holds 1 message older"),
            std::string::npos);
  EXPECT_EQ(OldMessagesText(Folder::kTrash, 7, Figures()), "") << "nothing old, nothing said";
}

TEST(Details, TheDaysOfAnAgeWarningComeFromItsSubject) {
  // The two refused rows fail in different ways: the size warning holds neither wording, the other
  // has "ten" where digits are needed.
  struct Row {
    const char* subject;
    bool found;
    long long days;
  } rows[] = {
      {"  2 msgs in your Message Log Folder older than 10 days.", true, 10},
      {" 1  old messages in your Trash Folder, 7 days is the limit.", true, 7},
      {" 1  old messages in your Trash Folder,  30 days is the limit.", true, 30},
      {"Your mailbox size is 2107 KBytes. The limit is 2000 KBytes.", false, 0},
      {" 2 msgs in your Message Log Folder older than ten days.", false, 0},
  };
  for (const Row& row : rows) {
    long long days = 0;
    EXPECT_EQ(DaysOfWarning(row.subject, days), row.found) << row.subject;
    // After false, days may hold a leftover, so it is not compared.
    if (row.found) {
      EXPECT_EQ(days, row.days) << row.subject;
    }
  }
}

}  // namespace
}  // namespace korvel::tools
