// SPDX-License-Identifier: MIT
#include "mailhost/mail_text.h"

#include <gtest/gtest.h>

namespace korvel::tools::mailhost {
namespace {

TEST(MailText, KorvelsTextBecomesUtf8WithLineFeeds) {
  EXPECT_EQ(TextToUtf8("M\x81ller\r\n\xc4\xc4\rend\x1b[2J\t\x7f"),
            "M\xc3\xbcller\n\xe2\x94\x80\xe2\x94\x80\nend [2J\t ");
}

// An administrator on Linux writes the user texts in UTF-8, one on DOS in
// code page 437: each arrives as written.
TEST(MailText, AUserTextIsReadInTheEncodingItWasWrittenIn) {
  struct Row {
    const char* bytes;
    const char* utf8;
  } rows[] = {
      {"Gr\xc3\xbc\xc3\x9f"
       "e\r\n",
       "Gr\xc3\xbc\xc3\x9f"
       "e\n"},  // UTF-8
      {"\xef\xbb\xbfGr\xc3\xbc\xc3\x9f"
       "e",
       "Gr\xc3\xbc\xc3\x9f"
       "e"},                                 // with a byte-order mark
      {"\xef\xbb\xbfplain\r\n", "plain\n"},  // the mark alone
      {"Gr\x81\xe1"
       "e\r\n",
       "Gr\xc3\xbc\xc3\x9f"
       "e\n"},                                                             // code page 437
      {"\xc4\xc4\xc4\r\n", "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\n"},      // a 437 rule, no UTF-8
      {"plain\r\nascii\x1b", "plain\nascii "},                             // either: the same
      {"\xc3\xbc but \xfc", "\xe2\x94\x9c\xe2\x95\x9d but \xe2\x81\xbf"},  // not all UTF-8: 437
  };
  for (const Row& row : rows) EXPECT_EQ(UserTextToUtf8(row.bytes), row.utf8) << row.bytes;
}

}  // namespace
}  // namespace korvel::tools::mailhost
