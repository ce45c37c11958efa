// SPDX-License-Identifier: MIT
#include "common/pace.h"

#include <gtest/gtest.h>

namespace korvel::tools {
namespace {

MessageFile Warned(bool urgent, const std::string& attachment = "") {
  MessageFile message;
  message.urgent = urgent;
  message.attachment = attachment;
  return message;
}

TEST(Pace, TellsEachKindOfUserWarningByItsFile) {
  struct Row {
    const char* file;
    MessageFile message;
    std::optional<CheckKind> kind;
  } rows[] = {
      {"KV_USER.RPT", Warned(true), CheckKind::kSize},
      {"kv_user.rpt", Warned(true), CheckKind::kSize},
      {"UMSGLOG.RPT", Warned(true), CheckKind::kMessageLog},
      {"TRSHLOG.RPT", Warned(true), CheckKind::kTrash},
      // The administrators' reports, and anything not a user warning.
      {"ADMIN.RPT", Warned(false, "MAILBOX.RPT"), std::nullopt},
      {"KV_USER.RPT", Warned(false), std::nullopt},
      {"KV_USER.RPT", Warned(true, "MAILBOX.RPT"), std::nullopt},
      {"OTHER.RPT", Warned(true), std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(WarningOf(row.file, row.message), row.kind) << row.file;
}

TEST(Pace, TheLedgerKeepsTheLastDeliveryOfEachKindWithinThePace) {
  constexpr std::int64_t kDay = 86400, kNow = 1800000000;
  Ledger ledger;
  std::string problem;
  ASSERT_TRUE(ledger.Read("", problem));
  ledger.Delivered("tam", CheckKind::kSize, kNow - 3 * kDay);
  ledger.Delivered("tam", CheckKind::kTrash, kNow - 30 * kDay);
  ledger.Held("TAM", CheckKind::kSize, kNow, HeldBackWords(kNow - 3 * kDay, kNow));
  ledger.Delivered("bob", CheckKind::kMessageLog, kNow - kDay);
  EXPECT_EQ(ledger.LastDelivered("Tam", CheckKind::kSize), kNow - 3 * kDay);
  EXPECT_FALSE(ledger.LastDelivered("tam", CheckKind::kMessageLog));
  // Written with the entries past a pace of 7 days dropped, and read back.
  const std::string text = ledger.Text(kNow, 7);
  EXPECT_EQ(text,
            "korvel-ledger 1\n"
            "bob\tmsglog\t1799913600\tdelivered\n"
            "TAM\tsize\t1799740800\tdelivered\n"
            "TAM\tsize\t1800000000\theld back: warned 3 days ago\n");
  Ledger again;
  ASSERT_TRUE(again.Read(text, problem)) << problem;
  EXPECT_EQ(again.Text(kNow, 7), text);
  EXPECT_FALSE(again.LastDelivered("tam", CheckKind::kTrash));
  EXPECT_EQ(HeldBackWords(kNow - kDay - 5, kNow), "held back: warned 1 day ago");
}

TEST(Pace, ADamagedLedgerIsNoLedger) {
  for (const char* text :
       {"something else\n", "korvel-ledger 1\ntam\tsize\t12\n",
        "korvel-ledger 1\ntam\tquota\t12\tdelivered\n",
        "korvel-ledger 1\ntam\tsize\t-1\tdelivered\n", "korvel-ledger 1\n\tsize\t1\tdelivered\n",
        "korvel-ledger 1\ntam\tsize\t1\tsent\n"}) {
    Ledger ledger;
    std::string problem;
    EXPECT_FALSE(ledger.Read(text, problem)) << text;
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(ledger.Text(0, 7), "korvel-ledger 1\n") << "taken as empty";
  }
}

}  // namespace
}  // namespace korvel::tools
