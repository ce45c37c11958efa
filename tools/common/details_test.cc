// SPDX-License-Identifier: MIT
#include "common/details.h"

#include <gtest/gtest.h>

namespace korvel::tools {
namespace {

// Holds the warning texts to their exact wording, so a changed column width, rounding or sort
// order fails here. The folders are given out of order and add up to 2000000 bytes, which makes
// the shares easy to check by hand.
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
  std::string text = OldMessagesText(CheckKind::kTrash, 10, old);
  // Compares only the start of the text, and stops within the day: the date is in local time, so
  // its last digit depends on the time zone.
  EXPECT_EQ(text.rfind("\nYour Trash folder holds 3 messages older than 10 days, 12 KBytes in all;"
                       " the oldest is from 2026-09-2",
                       0),
            0u)
      << text;
  // Only the count changes, to reach the singular "message".
  old.old = 1;
  EXPECT_NE(
      OldMessagesText(CheckKind::kMessageLog, 7, old).find("Sent folder holds 1 message older"),
      std::string::npos);
  EXPECT_EQ(OldMessagesText(CheckKind::kTrash, 7, Figures()), "") << "nothing old, nothing said";
}

}  // namespace
}  // namespace korvel::tools
