// SPDX-License-Identifier: MIT
#include "maildir/walk.h"

#include <gtest/gtest.h>

namespace korvel::tools::maildir {
namespace {

TEST(MessageName, TellsTheSizeAndWhetherTheNameKeepsTheRules) {
  struct Row {
    const char* name;
    bool in_new;
    bool sized;
    long long size;
    bool by_the_rules;
  } rows[] = {
      {"1700000000.M1P2.host,S=1234", true, true, 1234, true},
      {"1700000000.M1P2.host,S=1234:2,S", false, true, 1234, true},
      {"1700000000.M1P2.host,S=1234,W=1260:2,", false, true, 1234, true},
      {"1700000000.M1P2.host:1,", false, false, 0, true},  // the older info
      {"1700000000.M1P2.host", true, false, 0, true},
      // An info part in new/, none in cur/, another version's info.
      {"1700000000.M1P2.host,S=10:2,", true, true, 10, false},
      {"1700000000.M1P2.host,S=10", false, true, 10, false},
      {"1700000000.M1P2.host,S=10:3,", false, true, 10, false},
      // An S= field that is no number gives no size.
      {"1700000000.M1P2.host,S=", true, false, 0, false},
      {"1700000000.M1P2.host,S=12x", true, false, 0, false},
      {"1700000000.M1P2.host,S=99999999999999999999", true, false, 0, false},
      // An S= after the info is a flag's, not the size.
      {"1700000000.M1P2.host:2,S=12", false, false, 0, false},
  };
  for (const Row& row : rows) {
    MessageName told = ReadMessageName(row.name, row.in_new);
    EXPECT_EQ(told.sized, row.sized) << row.name;
    if (row.sized) {
      EXPECT_EQ(told.size, row.size) << row.name;
    }
    EXPECT_EQ(told.by_the_rules, row.by_the_rules) << row.name;
  }
}

}  // namespace
}  // namespace korvel::tools::maildir
