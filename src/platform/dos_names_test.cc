// SPDX-License-Identifier: MIT
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_pattern_reference.h"

namespace korvel {
namespace {

// Checks DOS name matching in three ways: by a table of chosen cases, by comparison with a simple
// recursive matcher on short words, and by long inputs that would expose runaway backtracking.
TEST(DosPatternMatches, MatchesNameAndExtensionApartWithoutRegardToCase) {
  struct Row {
    std::string_view pattern, name;
    bool matches;
  };
  // In A?C the "?" takes the c of "ac" and leaves nothing for the C; in FILE?.TXT it ends its part
  // and may match nothing.
  const Row rows[] = {
      {"CCMAIL.EXP", "ccmail.exp", true},
      {"CCMAIL.EXP", "CCMAIL.EXPX", false},
      {"*.TMP", "names.tmp", true},
      {"*.TMP", "names.txt", false},
      {"*.*", "README", true},
      {"*.*", "a.b", true},
      {"*", "README", true},
      {"*", "a.b", false},
      {"A?C", "abc", true},
      {"A?C", "ac", false},
      {"FILE?.TXT", "FILE.TXT", true},
      {"FILE?.TXT", "FILE12.TXT", false},
      {"MSG*.RPT", "msglog.rpt", true},
      {"\x81.TXT", "\x81.txt", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(DosPatternMatches(row.pattern, row.name), row.matches)
        << row.pattern << " vs " << row.name;
  }
}

TEST(DosPatternMatches, AgreesWithTheRecursiveRulesOnEverySmallCase) {
  const std::string alphabet = "ab*?";
  std::vector<std::string> words{""};
  // Builds every word of up to five letters: 1 + 4 + 16 + 64 + 256 + 1024 = 1365. Indexing is
  // needed because push_back may move the vector's elements.
  for (std::size_t i = 0; i < words.size() && words.size() < 1365; ++i) {
    if (words[i].size() < 5) {
      for (char c : alphabet) words.push_back(words[i] + c);
    }
  }
  for (const std::string& pattern : words) {
    for (const std::string& name : words) {
      if (HasWildcards(name)) continue;
      ASSERT_EQ(DosPatternMatches(pattern, name), ReferenceDosPatternMatches(pattern, name))
          << pattern << " vs " << name;
    }
  }
}

TEST(DosPatternMatches, ManyStarsBesideALongNameComeBackAtOnce) {
  const std::string name = std::string(5000, 'a') + ".X";
  EXPECT_FALSE(DosPatternMatches("********b.X", name));
  // The name has no b, so the matcher must exhaust its retries before it can answer false.
  EXPECT_FALSE(DosPatternMatches(std::string(60, '*') + "b" + std::string(60, '*') + ".X", name));
  EXPECT_TRUE(DosPatternMatches("********a.X", name));
}

TEST(SameDosName, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(SameDosName("Trash.txt", "TRASH.TXT"));
  EXPECT_FALSE(SameDosName("\x81", "\x9A"));  // u-umlaut and U-umlaut stay apart
  EXPECT_FALSE(SameDosName("A", "AB"));
}

}  // namespace
}  // namespace korvel
