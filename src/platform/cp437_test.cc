#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(Cp437ToUtf8, HighBytesBecomeTheirDosGlyphs) {
  EXPECT_EQ(Cp437ToUtf8("\xC4"), "\u2500");
  EXPECT_EQ(Cp437ToUtf8("\xFE"), "\u25A0");
  EXPECT_EQ(Cp437ToUtf8("\x81\x9A"), "\u00FC\u00DC");
  EXPECT_EQ(Cp437ToUtf8("\xFF"), "\u00A0");
  EXPECT_EQ(Cp437ToUtf8("plain\r\n\x1b"), "plain\r\n\x1b");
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
  EXPECT_EQ(back, all);
}

TEST(Utf16ToCp437, CharacterOutsideTheCodePageBecomesTheMissingMark) {
  std::string bytes;
  EXPECT_FALSE(Utf16ToCp437(u"a\u20ACb\u00FC", bytes));
  EXPECT_EQ(bytes, "a?b\x81");
  EXPECT_FALSE(Utf16ToCp437(u"\u4E2D", bytes, '_'));
  EXPECT_EQ(bytes, "_");
}

}  // namespace
}  // namespace korvel
