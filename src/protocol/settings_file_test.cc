// SPDX-License-Identifier: MIT
#include "protocol/settings_file.h"

#include <gtest/gtest.h>

namespace korvel::protocol {
namespace {

// The lookup rule on a whole text, as korvel's ReadSetting has it over the
// file: the same lines, the same value.
TEST(SettingsFile, AKeysValueIsTheLastLineThatHoldsIt) {
  struct Row {
    const char* text;
    const char* key;
    const char* value;  // nullptr: no line holds it
  } rows[] = {
      {"trashdays = 10\r\n", "TRASHDAYS", "10"},
      {"POName = Main Office\r\n", "PONAME", "MAIN OFFICE"},
      {"PONAME=ABC\r\n", "PONAME", "BC"},
      {"PONAME =  ABC\r\n", "PONAME", " ABC"},
      {"PONAME ABC\r\n", "PONAME", "ONAME ABC"},
      {"PONAME =\r\n", "PONAME", ""},
      {"PONAME = A\r\nPONAME = B\r\n", "PONAME", "B"},
      {"PONAME = MAIN\r\nPOPATH = C:\\PONAME\\DATA\r\n", "PONAME", "C:\\PONAME\\DATA"},
      {"ADMIN1 = Y\r\nADMIN10 = X\r\n", "ADMIN1", "X"},
      {"[KORVEL.EXE]\r\n", "PONAME", nullptr},
      {"                                                       PONAME = far\r\n", "PONAME",
       nullptr},
      {"PONAME = A\nPOPATH = B\n", "POPATH", "A\nPOPATH = B\n"},  // LF alone: one line
      {"PONAME = A\r\n\x1aPONAME = B\r\n", "PONAME", "A"},        // the data ends at Ctrl-Z
      {"", "PONAME", nullptr},
  };
  for (const Row& row : rows) {
    auto value = SettingIn(row.text, row.key);
    if (row.value == nullptr) {
      EXPECT_FALSE(value) << row.text;
    } else {
      ASSERT_TRUE(value) << row.text;
      EXPECT_EQ(*value, row.value) << row.text;
    }
  }
  EXPECT_EQ(SettingIn(std::string("PONAME = A\0B\r\n", 15), "PONAME"), "AB");
}

}  // namespace
}  // namespace korvel::protocol
