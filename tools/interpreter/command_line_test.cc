// SPDX-License-Identifier: MIT
#include "interpreter/command_line.h"

#include <gtest/gtest.h>

namespace korvel::tools::interpreter {
namespace {

using Words = std::vector<std::string>;

// Quotes and backslashes are ordinary characters here: the quoted pair falls into two words, each
// keeping its one quote, and leading or trailing blanks add no empty word.
TEST(CommandLine, SplitsAtBlanksOnly) {
  struct Row {
    std::string line;
    Words words;
  } rows[] = {
      {"", {}},
      {"   ", {}},
      {"CHKSTAT MAIN SECRET M:\\CCDATA", {"CHKSTAT", "MAIN", "SECRET", "M:\\CCDATA"}},
      {"  two   blanks  ", {"two", "blanks"}},
      {"tab\tstays", {"tab\tstays"}},  // a tab is no separator
      {"\"quoted words\"", {"\"quoted", "words\""}},
  };
  for (const Row& row : rows) EXPECT_EQ(SplitWords(row.line), row.words) << row.line;
}

// Blanks before the rest go, those within and after it stay. A count of 0 still skips leading
// blanks, and a count of 5 on a single word gives an empty rest.
TEST(CommandLine, TheRestAfterWordsKeepsItsBlanks) {
  struct Row {
    std::string line;
    int count;
    std::string rest;
  } rows[] = {
      {"SAY hello  there ", 1, "hello  there "},
      {"  SAY   hello", 1, "hello"},
      {"IF EXIST A.TMP DEL A.TMP", 3, "DEL A.TMP"},
      {"ONE", 1, ""},
      {"ONE", 5, ""},
      {"ONE TWO", 0, "ONE TWO"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(AfterWords(row.line, row.count), row.rest) << row.line << " " << row.count;
  }
}

// In the third row the first round takes out ">first.tmp" and the second "> second.tmp"; the
// blanks that stood before each stay, so "SAY x" keeps two.
TEST(CommandLine, TheLastRedirectionCountsAndNoneIsLeft) {
  struct Row {
    std::string line, target, left;
  } rows[] = {
      {"CHKSTAT A B C MESSAGES/ALL > MESSAGE.TMP", "MESSAGE.TMP", "CHKSTAT A B C MESSAGES/ALL "},
      {"IMPORT A B C @X.TMP > NUL", "NUL", "IMPORT A B C @X.TMP "},
      {"SAY x >first.tmp > second.tmp", "second.tmp", "SAY x  "},
      {"SAY x >", "", "SAY x "},
      {"SAY no redirection", "", "SAY no redirection"},
  };
  for (const Row& row : rows) {
    // TakeRedirection changes its argument, so it gets a copy and the row stays whole for the
    // messages.
    std::string line = row.line;
    EXPECT_EQ(TakeRedirection(line), row.target) << row.line;
    EXPECT_EQ(line, row.left) << row.line;
    EXPECT_EQ(line.find('>'), std::string::npos) << row.line;
  }
}

// Empty items are left out in the middle and at the end alike, and an empty list has no items.
TEST(CommandLine, ListsLeaveOutTheirEmptyItems) {
  EXPECT_EQ(SplitList("/usr/bin::/bin:", ':'), (Words{"/usr/bin", "/bin"}));
  EXPECT_EQ(SplitList("C:\\KORVEL;;D:\\PO", ';'), (Words{"C:\\KORVEL", "D:\\PO"}));
  EXPECT_EQ(SplitList("", ':'), Words{});
}

}  // namespace
}  // namespace korvel::tools::interpreter
