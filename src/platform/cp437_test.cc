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

}  // namespace
}  // namespace korvel
