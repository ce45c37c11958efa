#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(DosPatternMatches, MatchesNameAndExtensionApartWithoutRegardToCase) {
  struct Row {
    std::string_view pattern, name;
    bool matches;
  };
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

TEST(SameDosName, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(SameDosName("Trash.txt", "TRASH.TXT"));
  EXPECT_FALSE(SameDosName("\x81", "\x9A"));  // u-umlaut and U-umlaut stay apart
  EXPECT_FALSE(SameDosName("A", "AB"));
}

}  // namespace
}  // namespace korvel
