// SPDX-License-Identifier: MIT
#include "system/folder_names.h"

#include <gtest/gtest.h>

namespace korvel::tools::system {
namespace {

TEST(FolderNames, ModifiedUtf7IsReadInItsOneFormAndNoOther) {
  const struct {
    const char* name;
    const char* text;  // nullptr: no modified UTF-7, shown as it stands
  } kCases[] = {
      {"Sent", "Sent"},
      {"", ""},
      {"Entw&APw-rfe", "Entwürfe"},
      {"&AMk-l&AOk-ments envoy&AOk-s", "Éléments envoyés"},  // several runs
      {"Elementy wys&AUI-ane", "Elementy wysłane"},
      {"&ZeVnLIqe-", "日本語"},  // one run of several characters
      {"a&Jjo-b&Jjo-", "a☺b☺"},
      {"Tom &- Jerry", "Tom & Jerry"},
      {"&-&-", "&&"},
      {"Archive.2024", "Archive.2024"},
      {"Tom&Jerry", nullptr},      // an "&" that opens no run
      {"bad&AMk", nullptr},        // a run never closed
      {"&AGE-", nullptr},          // a run that spells what stands for itself ("a")
      {"&AMk-&AOk-", nullptr},     // two runs where the encoding makes one
      {"Entwürfe", nullptr},       // a byte beyond ASCII: UTF-8 as Dovecot's UTF-8 option keeps it
      {"&2D0-", nullptr},          // half a surrogate pair
      {"&2D3cAA-", "\U0001F400"},  // a whole one
  };
  for (const auto& one : kCases) {
    std::string text;
    const bool read = FromModifiedUtf7(one.name, text);
    EXPECT_EQ(read, one.text != nullptr) << one.name << " read as " << text;
    if (read && one.text != nullptr) {
      EXPECT_EQ(text, one.text) << one.name;
    }
    if (one.text != nullptr) {
      std::string again;
      EXPECT_TRUE(ToModifiedUtf7(one.text, again));
      EXPECT_EQ(again, one.name) << one.text;
    }
  }
}

TEST(FolderNames, SmallLettersFoldEveryScriptsCapitals) {
  EXPECT_EQ(SmallLetters("Éléments ENVOYÉS"), "éléments envoyés");
  EXPECT_EQ(SmallLetters("GELÖSCHTE Elemente"), "gelöschte elemente");
  EXPECT_EQ(SmallLetters("ELEMENTY WYSŁANE"), "elementy wysłane");
  EXPECT_EQ(SmallLetters("ΣΤΑΛΜΈΝΑ"), "σταλμένα");
  EXPECT_EQ(SmallLetters("Sent\xff"
                         "Items"),
            "sent\xff"
            "items");  // no UTF-8: kept
}

}  // namespace
}  // namespace korvel::tools::system
