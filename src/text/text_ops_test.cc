// SPDX-License-Identifier: MIT
#include "text/text_ops.h"

#include <gtest/gtest.h>

#include "text/failure.h"
#include "text/test_support.h"

namespace korvel {
namespace {

// Calls each text operation with ordinary and edge-case arguments and compares both the result and
// the error code. The operations with many edge cases are driven by tables: a row holds the
// arguments, the expected result and the expected code, and one loop runs every row through
// CodeOf. The call sits in a lambda that writes into a local variable, so after a raised error the
// test can still see whether that variable was touched.
constexpr ErrorCode kOk = ErrorCode::kNone;
constexpr ErrorCode k5 = ErrorCode::kIllegalFunctionCall;

// `expected` is read only when the call raised nothing, so the 0 in a k5 row is a filler.
struct FindRow {
  int start;
  std::string_view text, pattern;
  int expected;
  ErrorCode code;
};

TEST(FindText, PositionsCountFromOneAndCaseCounts) {
  // In "abc" position 3 is the last one inside, so an empty pattern is found there but not at 4;
  // "" has no position at all, so even start 1 gives 0.
  const FindRow rows[] = {
      {1, "abc", "", 1, kOk},    {3, "abc", "", 3, kOk},    {4, "abc", "", 0, kOk},
      {0, "abc", "a", 0, k5},    {-1, "abc", "", 0, k5},    {1, "", "", 0, kOk},
      {1, "", "a", 0, kOk},      {1, "ABC", "abc", 0, kOk}, {1, "xabc", "bc", 3, kOk},
      {3, "/T/T", "/T", 3, kOk}, {4, "/T/T", "/T", 0, kOk}, {9, "abc", "c", 0, kOk},
      {1, "ab", "abc", 0, kOk},
  };
  for (const FindRow& row : rows) {
    // No row expects -1, so a call that ended without storing a position cannot pass for a match.
    int found = -1;
    ErrorCode code = CodeOf([&] { found = FindText(row.start, row.text, row.pattern); });
    EXPECT_EQ(code, row.code) << row.start << " \"" << row.text << "\" \"" << row.pattern << "\"";
    if (code == kOk) {
      EXPECT_EQ(found, row.expected) << row.start << " \"" << row.text << "\"";
    }
  }
}

struct SliceRow {
  std::string_view text;
  int start;
  std::optional<int> length;
  std::string_view expected;
  ErrorCode code;
};

TEST(SliceText, TakesWhatTheTextHolds) {
  const SliceRow rows[] = {
      {"abc", 4, 2, "", kOk}, {"abc", 2, 10, "bc", kOk},    {"abc", 2, {}, "bc", kOk},
      {"abc", 0, {}, "", k5}, {"abc", 1, -1, "", k5},       {"abc", 1, 0, "", kOk},
      {"", 1, 5, "", kOk},    {"abcdef", 2, 3, "bcd", kOk},
  };
  for (const SliceRow& row : rows) {
    // A call that raises never reaches the assignment, so the marker must survive in the k5 rows;
    // their `expected` field is not used.
    std::string result = "unchanged";
    ErrorCode code = CodeOf([&] { result = SliceText(row.text, row.start, row.length); });
    EXPECT_EQ(code, row.code) << "\"" << row.text << "\" from " << row.start;
    EXPECT_EQ(result, code == kOk ? row.expected : "unchanged") << "\"" << row.text << "\"";
  }
}

// `expected` is compared in failing rows too, which is why those repeat the target.
struct OverlayRow {
  std::string_view target;
  int start;
  std::optional<int> length;
  std::string_view source, expected;
  ErrorCode code;
};

TEST(OverlayText, NeverChangesTheTargetsLength) {
  // From position 4 of "abcde" two places are left, so a length of 25 with the source "xyz" writes
  // just "xy".
  const OverlayRow rows[] = {
      {"abcde", 4, 25, "xyz", "abcxy", kOk}, {"abcde", 1, {}, "xy", "xycde", kOk},
      {"abcde", 2, 1, "xyz", "axcde", kOk},  {"abcde", 5, {}, "xyz", "abcdx", kOk},
      {"abcde", 6, {}, "x", "abcde", k5},    {"abcde", 0, {}, "x", "abcde", k5},
      {"abcde", 1, -1, "x", "abcde", k5},    {"", 1, {}, "x", "", k5},
  };
  for (const OverlayRow& row : rows) {
    std::string target(row.target);
    ErrorCode code = CodeOf([&] { OverlayText(target, row.start, row.length, row.source); });
    EXPECT_EQ(code, row.code) << "\"" << row.target << "\" at " << row.start;
    EXPECT_EQ(target, row.expected) << "\"" << row.target << "\" at " << row.start;
  }
}

// `{` directly follows `z` in the character set, so it tests the upper end of the range.
TEST(Upper, TurnsOnlyAToZ) { EXPECT_EQ(Upper("ab\x81z{\t"), "AB\x81Z{\t"); }

TEST(Trim, RemovesBlanksButNotTabs) {
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(TrimLeft("\t a"), "\t a");
  EXPECT_EQ(TrimRight("a \t"), "a \t");
  EXPECT_EQ(TrimLeft("   "), "");
  EXPECT_EQ(TrimRight("   "), "");
}

TEST(Join, RefusesTextsLongerThanTheLimit) {
  // 32767 / 2 + 1 is 16384, and two of these make 32768, one above the limit; the last expectation
  // below lands exactly on 32767.
  std::string half(kMaxTextLength / 2 + 1, 'x');
  EXPECT_EQ(CodeOf([&] { Join({half, half}); }), k5);
  EXPECT_EQ(Join({"a", "", "bc"}), "abc");
  EXPECT_EQ(Join({std::string(kMaxTextLength - 1, 'x'), "y"}).size(), kMaxTextLength);
}

TEST(Character, CoversOneByte) {
  EXPECT_EQ(Character(254), "\xFE");
  // A plain "\0" literal would compare as an empty string, so the one-byte text is built by count.
  EXPECT_EQ(Character(0), std::string(1, '\0'));
  EXPECT_EQ(CodeOf([] { Character(256); }), k5);
  EXPECT_EQ(CodeOf([] { Character(-1); }), k5);
}

TEST(CurrentDateText, MonthDayYearWithLeadingZeros) {
  EXPECT_EQ(CurrentDateText({2026, 3, 7}), "03-07-2026");
  EXPECT_EQ(CurrentDateText({1999, 12, 31}), "12-31-1999");
}

TEST(ReadCommandTail, DropsLeadingBlanksAndCapitalises) {
  EXPECT_EQ(ReadCommandTail("  /all /w:x "), "/ALL /W:X ");
  EXPECT_EQ(ReadCommandTail("\t/d"), "\t/D");
  EXPECT_EQ(ReadCommandTail("   "), "");
  EXPECT_EQ(ReadCommandTail("\x82/m"), "\x82/M");
}

}  // namespace
}  // namespace korvel
