// SPDX-License-Identifier: MIT
#include "common/message_file.h"

#include <gtest/gtest.h>

namespace korvel::tools {
namespace {

TEST(MessageFile, ReadsKorvelsLayout) {
  MessageFile message;
  ASSERT_TRUE(
      ParseMessageFile("Message:\r\nTo: Tam Oakhurst\r\nTo: Ines\r\nFrom: TRASH Checker\r\n"
                       "Subject:  2 old messages \r\nContents:\r\n    line one\r\n.\r\n"
                       "Include:  KORVEL.TXT \r\nTo: not a recipient\r\n"
                       "File item: TRASHLOG.RPT\r\n",
                       message));
  // Values as they stand after their keyword; file names without blanks.
  EXPECT_EQ(message.from, "TRASH Checker");
  EXPECT_EQ(message.recipients, (std::vector<std::string>{"Tam Oakhurst", "Ines"}));
  EXPECT_FALSE(message.urgent);
  EXPECT_EQ(message.subject, "  2 old messages ");
  ASSERT_EQ(message.pieces.size(), 3u);
  EXPECT_EQ(message.pieces[0].text, "    line one\r\n.\r\n");
  EXPECT_TRUE(message.pieces[1].include);
  EXPECT_EQ(message.pieces[1].text, "KORVEL.TXT");
  EXPECT_EQ(message.pieces[2].text, "To: not a recipient\r\n");
  EXPECT_EQ(message.attachment, "TRASHLOG.RPT");

  MessageFile warning;
  ASSERT_TRUE(
      ParseMessageFile("Message: \r\nFrom: Veldrane\r\nTo: bob\r\nPriority: URGENT\r\n"
                       "Subject: big\r\nContents:\r\n",
                       warning));
  EXPECT_TRUE(warning.urgent);
  EXPECT_FALSE(ParseMessageFile("From: x\r\n", warning));
}

// The sender, recipients and subject keep their blanks: the demo post
// office writes them into its mail bag as they stand.
TEST(MessageFile, KeepsWhatStandsAfterTheKeywords) {
  MessageFile message;
  ASSERT_TRUE(ParseMessageFile("Message:\nFrom:  Veldrane \nTo:  Tam \nSubject:x\n", message));
  EXPECT_EQ(message.from, " Veldrane ");
  EXPECT_EQ(message.recipients, std::vector<std::string>{" Tam "});
  EXPECT_EQ(message.subject, "x");
  EXPECT_TRUE(message.pieces.empty());
}

}  // namespace
}  // namespace korvel::tools
