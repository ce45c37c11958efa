// SPDX-License-Identifier: MIT
#include "imap/imap_answer.h"

#include <gtest/gtest.h>

namespace korvel::tools::imap {
namespace {

// Feeds the readers of IMAP answers responses written out as text, often from tables that pair a
// text with whether it is to be taken and what it is to give. ResponseEnd is tried by itself, on
// bytes that may stop short; ReadList, ReadStatus, the search readers and ReadFetch need a
// Response that ReadResponse has filled first. Read does that step where it is expected to
// succeed. It notes a failure without ending the test and hands back whatever the response then
// holds, so the expectation around it still runs.
Response Read(const std::string& text) {
  Response response;
  EXPECT_TRUE(ReadResponse(text, response)) << text;
  return response;
}

// The ends are byte counts from the start of the text. For the whole "{5}" case the first line is
// 17 bytes and its CR LF 2, the literal 5 and the closing CR LF 2, which makes 26. In the FETCH
// case the second literal is announced on the line that follows the first, so the reader has to go
// on looking after each one.
TEST(ImapAnswer, AResponseEndsAfterItsLastLiteralAndLine) {
  const struct {
    const char* text;
    std::size_t end, literal;  // end 0: more to read
    bool sound;
  } kCases[] = {
      {"* OK ready\r\n", 12, 0, true},
      {"* OK ready\r\nK1 OK done\r\n", 12, 0, true},
      {"* OK rea", 0, 0, true},
      {"* LIST () \"/\" {5}\r\nhel", 0, 2, true},
      {"* LIST () \"/\" {5}\r\nhello\r\n", 26, 0, true},
      {"* LIST () \"/\" {5+}\r\nhello", 0, 0, true},  // the line after it to come
      {"* 1 FETCH (A {2}\r\nab B {1}\r\nc)\r\n", 32, 0, true},
      {"* LIST () \"/\" {99999999999}\r\n", 0, 0, false},
      {"* LIST () \"/\" {12x}\r\n", 0, 0, false},
  };
  for (const auto& one : kCases) {
    // No case expects 99, so an output that ResponseEnd leaves unwritten shows up as a mismatch.
    std::size_t end = 99, literal = 99;
    EXPECT_EQ(ResponseEnd(one.text, end, literal), one.sound) << one.text;
    if (!one.sound) continue;
    EXPECT_EQ(end, one.end) << one.text;
    EXPECT_EQ(literal, one.literal) << one.text;
  }
}

TEST(ImapAnswer, StatusesCarryTheirCodeAndText) {
  Response ok = Read("K1 OK [CAPABILITY IMAP4rev1 LIST-STATUS status=size] Logged in\r\n");
  EXPECT_EQ(ok.tag, "K1");
  EXPECT_EQ(ok.status, "OK");
  EXPECT_EQ(ok.text, "Logged in");
  EXPECT_EQ(Capabilities(ok),
            (std::vector<std::string>{"IMAP4REV1", "LIST-STATUS", "STATUS=SIZE"}));
  // The status is sent in small letters here and must come back in capitals, while the text keeps
  // its case.
  Response no = Read("K2 no [TRYCREATE] Mailbox doesn't exist: Sent (0.001 + 0.000 secs).\r\n");
  EXPECT_EQ(no.status, "NO");
  EXPECT_EQ(no.code, "TRYCREATE");
  EXPECT_EQ(no.text, "Mailbox doesn't exist: Sent (0.001 + 0.000 secs).");
  Response go_on = Read("+ Ready for literal data\r\n");
  EXPECT_EQ(go_on.tag, "+");
  Response capability = Read("* CAPABILITY IMAP4rev1 ESEARCH WITHIN\r\n");
  EXPECT_EQ(Capabilities(capability), (std::vector<std::string>{"IMAP4REV1", "ESEARCH", "WITHIN"}));
  Response response;
  EXPECT_FALSE(ReadResponse("K3 LIST () \"/\" INBOX\r\n", response)) << "data is untagged only";
  EXPECT_FALSE(ReadResponse("* OK no line end", response));
}

TEST(ImapAnswer, ListAndStatusAreReadAsTheServersWriteThem) {
  // An empty quoted name is taken but NIL for a name is not. Also refused are attributes without
  // parentheses, a delimiter of two characters and a missing name. The name that comes as a
  // literal stays in modified UTF-7, since the reader gives it as sent.
  const struct {
    const char* text;
    bool sound;
    const char* name;
    const char* delimiter;
    bool sent;
  } kLists[] = {
      {"* LIST (\\HasNoChildren) \"/\" user/alice/Sent\r\n", true, "user/alice/Sent", "/", false},
      {"* LIST (\\HasNoChildren \\Sent) \".\" \"Sent Items\"\r\n", true, "Sent Items", ".", true},
      {"* LIST (\\Noselect) NIL \"\"\r\n", true, "", "", false},
      {"* LIST () \"/\" {12}\r\nEntw&APw-rfe\r\n", true, "Entw&APw-rfe", "/", false},
      {"* LIST (\\HasNoChildren) \"/\" \"a \\\"quoted\\\" name\"\r\n", true, "a \"quoted\" name",
       "/", false},
      {"* LIST (\\Sent) \"/\" Sent (\"CHILDINFO\" (\"SUBSCRIBED\"))\r\n", true, "Sent", "/", true},
      {"* LIST \\Sent \"/\" Sent\r\n", false, "", "", false},
      {"* LIST (\\Sent) \"//\" Sent\r\n", false, "", "", false},
      {"* LIST (\\Sent) \"/\" NIL\r\n", false, "", "", false},
      {"* LIST (\\Sent) \"/\"\r\n", false, "", "", false},
  };
  for (const auto& one : kLists) {
    Response response;
    ListEntry entry;
    // A text counts as refused whichever of the two steps fails, and ReadList is not run on a
    // response that ReadResponse refused.
    const bool read = ReadResponse(one.text, response) && ReadList(response, entry);
    EXPECT_EQ(read, one.sound) << one.text;
    if (!read) continue;
    EXPECT_EQ(entry.name, one.name) << one.text;
    EXPECT_EQ(entry.delimiter, one.delimiter) << one.text;
    // The attributes are kept in capitals, so asking for "\Sent" works only as long as Has
    // disregards case.
    EXPECT_EQ(entry.Has("\\Sent"), one.sent) << one.text;
  }
  StatusEntry status;
  EXPECT_TRUE(ReadStatus(Read("* STATUS \"user/bob\" (MESSAGES 3 SIZE 4096)\r\n"), status));
  EXPECT_EQ(status.name, "user/bob");
  EXPECT_EQ(status.messages, 3);
  EXPECT_EQ(status.size, 4096);
  // `status` still holds the 4096 of the read above, so the -1 expected next also shows that
  // ReadStatus starts its entry afresh.
  EXPECT_TRUE(ReadStatus(Read("* STATUS INBOX (MESSAGES 2)\r\n"), status));
  EXPECT_EQ(status.size, -1) << "no SIZE asked, none taken";
  EXPECT_FALSE(ReadStatus(Read("* STATUS INBOX (MESSAGES two)\r\n"), status));
  EXPECT_FALSE(ReadStatus(Read("* STATUS INBOX (MESSAGES)\r\n"), status));
}

TEST(ImapAnswer, SearchesAreCountedWhateverFormTheyComeIn) {
  // The ALL set adds up as 3 for "1:3", 1 for "7" and 2 for "9:8", a range being good in either
  // direction: 6 in all. "1:*" is refused because its end is no number to count up to.
  const struct {
    const char* text;
    bool sound;
    long long count;
  } kCounts[] = {
      {"* ESEARCH (TAG \"K4\") COUNT 5\r\n", true, 5},
      {"* ESEARCH (TAG \"K4\") UID COUNT 0\r\n", true, 0},
      {"* ESEARCH (TAG \"K4\") ALL 1:3,7,9:8\r\n", true, 6},
      {"* ESEARCH (TAG \"K4\")\r\n", true, 0},  // nothing matched
      {"* ESEARCH (TAG \"K4\") COUNT x\r\n", false, 0},
      {"* ESEARCH (TAG \"K4\") ALL 1:*\r\n", false, 0},
      {"* ESEARCH (TAG \"K4\") COUNT\r\n", false, 0},
  };
  for (const auto& one : kCounts) {
    // Starts at -1 so that a count of 0 has to be written by the reader.
    long long count = -1;
    EXPECT_EQ(ReadSearchCount(Read(one.text), count), one.sound) << one.text;
    if (one.sound) {
      EXPECT_EQ(count, one.count) << one.text;
    }
  }
  std::vector<long long> numbers;
  // The list after the numbers is passed over, neither counted nor a reason to refuse the
  // response.
  EXPECT_TRUE(ReadSearch(Read("* SEARCH 2 3 5 (MODSEQ 917162500)\r\n"), numbers));
  EXPECT_EQ(numbers, (std::vector<long long>{2, 3, 5}));
  // Emptied first, so that the check below holds whether ReadSearch adds to the vector or replaces
  // it.
  numbers.clear();
  EXPECT_TRUE(ReadSearch(Read("* SEARCH\r\n"), numbers));
  EXPECT_TRUE(numbers.empty());
  EXPECT_FALSE(ReadSearch(Read("* SEARCH 2 x\r\n"), numbers));
}

TEST(ImapAnswer, FetchesGiveSizesAndDates) {
  FetchEntry entry;
  // The day is padded with a space instead of a zero, a form the date reader must take. An ASSERT,
  // because the checks after it mean nothing for an entry that was not filled.
  ASSERT_TRUE(ReadFetch(
      Read("* 12 FETCH (RFC822.SIZE 4321 INTERNALDATE \" 4-Jan-2027 11:42:58 +0100\")\r\n"),
      entry));
  EXPECT_EQ(entry.number, 12);
  EXPECT_EQ(entry.size, 4321);
  EXPECT_EQ(entry.internal, 1799059378);  // 10:42:58 UTC
  ASSERT_TRUE(ReadFetch(Read("* 1 FETCH (SAVEDATE NIL RFC822.SIZE 10)\r\n"), entry));
  EXPECT_EQ(entry.saved, -1);
  EXPECT_FALSE(ReadFetch(Read("* 1 FETCH (RFC822.SIZE -4)\r\n"), entry));
  EXPECT_FALSE(ReadFetch(Read("* 1 FETCH (INTERNALDATE \"yesterday\")\r\n"), entry));
  EXPECT_FALSE(ReadFetch(Read("* 1 FETCH (RFC822.SIZE)\r\n"), entry));

  // The zone is subtracted to reach UTC, which can change the day: 23:59:59 at -0500 on 29
  // February is 04:59:59 on 1 March, and noon at +1400 on 31 December is 22:00 on the 30th. The
  // last text is refused for a zone without its sign.
  const struct {
    const char* text;
    long long seconds;  // -1: none
  } kDates[] = {
      {"01-Jan-1970 00:00:00 +0000", 0},         {"29-Feb-2024 23:59:59 -0500", 1709269199},
      {"31-Dec-1999 12:00:00 +1400", 946591200}, {"32-Jan-2027 00:00:00 +0000", -1},
      {"01-Foo-2027 00:00:00 +0000", -1},        {"01-Jan-2027 00:00:00 0000", -1},
  };
  for (const auto& one : kDates) {
    std::optional<long long> read = ReadDateTime(one.text);
    EXPECT_EQ(read.value_or(-1), one.seconds) << one.text;
  }
  EXPECT_EQ(SearchDate(1799059378), "4-Jan-2027");
  EXPECT_EQ(SearchDate(0), "1-Jan-1970");
  // The year 2000 is a leap year although it ends a century, as it divides by 400.
  EXPECT_EQ(SearchDate(951782400), "29-Feb-2000");
}

TEST(ImapAnswer, WhatIsNoAnswerIsRefused) {
  Response response;
  // In the "{3}" case the literal takes "ab" and the CR, which leaves a lone LF where a line end
  // should be.
  for (const char* text :
       {"\r\n", " OK\r\n", "* (unclosed\r\n", "* \"unclosed\r\n", "* LIST ) \"/\" x\r\n",
        "* A {3}\r\nab\r\n", "* \x01\r\n", "* OK [unclosed code\r\n"}) {
    EXPECT_FALSE(ReadResponse(text, response)) << text;
  }
  // A list nested past any answer's depth.
  EXPECT_FALSE(
      ReadResponse("* X " + std::string(100, '(') + std::string(100, ')') + "\r\n", response));
  EXPECT_TRUE(Quotable("Sent Items"));
  // Put into a command, this name would end its line and begin a second command.
  EXPECT_FALSE(Quotable("Sent\r\nK9 DELETE INBOX"));
  EXPECT_FALSE(Quotable("Entwürfe"));
  EXPECT_EQ(Quoted("a \"b\" \\c"), "\"a \\\"b\\\" \\\\c\"");
}

}  // namespace
}  // namespace korvel::tools::imap
