// SPDX-License-Identifier: MIT
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

// Checks the code page 437 conversions against characters written out as escapes, then sends all
// 256 bytes to UTF-16 and back, and feeds the UTF-8 side both well-formed and broken sequences.
TEST(Cp437ToUtf8, HighBytesBecomeTheirDosGlyphs) {
  EXPECT_EQ(Cp437ToUtf8("\xC4"), "\u2500");
  EXPECT_EQ(Cp437ToUtf8("\xFE"), "\u25A0");
  EXPECT_EQ(Cp437ToUtf8("\x81\x9A"), "\u00FC\u00DC");
  EXPECT_EQ(Cp437ToUtf8("\xFF"), "\u00A0");
  EXPECT_EQ(Cp437ToUtf8("plain\r\n\x1b"), "plain\r\n\x1b");
}

// On the screen a control byte of the data is a character, as on DOS's;
// the five that DOS's screen acted on still act.
TEST(Cp437ToScreenUtf8, ControlBytesShowTheirDosCharactersButTheFiveThatAct) {
  EXPECT_EQ(Cp437ToScreenUtf8("\x1b]0;title\x07\x1b[2J"), "\u2190]0;title\x07\u2190[2J");
  // The length is given because the literal holds a zero byte, where a C string would end; that
  // byte comes out as the space.
  EXPECT_EQ(Cp437ToScreenUtf8(std::string("\x01\x1f\x7f\x00\x0c\x9b", 6)),
            "\u263A\u25BC\u2302 \u2640\u00A2");
  EXPECT_EQ(Cp437ToScreenUtf8("a\bb\tc\r\n\xC4"), "a\bb\tc\r\n\u2500");
}

TEST(Cp437ToUtf16, EveryByteGoesThereAndBackUnchanged) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  std::u16string wide = Cp437ToUtf16(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(wide[0xC4], u'\u2500');
  EXPECT_EQ(wide['A'], u'A');
  std::string back;
  EXPECT_TRUE(Utf16ToCp437(wide, back));
  // Two equal table entries would fail here: the search stops at the first, so the later byte
  // would come back as the earlier one.
  EXPECT_EQ(back, all);
}

TEST(Utf16ToCp437, CharacterOutsideTheCodePageBecomesTheMissingMark) {
  std::string bytes;
  EXPECT_FALSE(Utf16ToCp437(u"a\u20ACb\u00FC", bytes));
  EXPECT_EQ(bytes, "a?b\x81");
  EXPECT_FALSE(Utf16ToCp437(u"\u4E2D", bytes, '_'));
  EXPECT_EQ(bytes, "_");
}

TEST(Utf8ToCp437, ConvertsOnlyWellFormedUtf8) {
  struct Row {
    std::string text;
    bool utf8;
  } rows[] = {
      {"plain", true},
      {"M\xc3\xbcller", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xc0\xa0", false},
      {"\xe0\x80\xa0", false},
      {"\xed\xa0\x80", false},
      {"\xf4\x90\x80\x80", false},
      {"\x80", false},
      {"\xc3", false},
      {"\xe2\x82", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsUtf8(row.text), row.utf8) << row.text;
  std::string bytes;
  // 0x80 can only continue a character, so each of the 50 bytes fails alone and gets its own mark.
  EXPECT_FALSE(Utf8ToCp437(std::string(50, '\x80'), bytes));
  EXPECT_EQ(bytes, std::string(50, '?'));
}

}  // namespace
}  // namespace korvel
