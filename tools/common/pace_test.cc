// SPDX-License-Identifier: MIT
#include "common/pace.h"

#include <gtest/gtest.h>

#include <cctype>

namespace korvel::tools {
namespace {

// Tests the pace rules from both sides: which files count as user warnings, and what the ledger
// remembers, writes and refuses. The lookup tests put the same questions to a Ledger that has read
// everything and to a LedgerView over the two texts, so the simple map serves as the measure for
// the search by halves. Times are fixed numbers, which makes the expected texts exact.
MessageFile Warned(bool urgent, const std::string& attachment = "") {
  MessageFile message;
  message.urgent = urgent;
  message.attachment = attachment;
  return message;
}

// The rows vary one condition at a time: the file's name in either case, the urgent mark, and an
// attachment, which rules out even an urgent message in a warning's file.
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
  // Held under another spelling, this shares the entry of "tam" and changes the login that is
  // written, which is why both expected lines say "TAM".
  ledger.Held("TAM", CheckKind::kSize, kNow, HeldBackWords(kNow - 3 * kDay, kNow));
  ledger.Delivered("bob", CheckKind::kMessageLog, kNow - kDay);
  EXPECT_EQ(ledger.LastDelivered("Tam", CheckKind::kSize), kNow - 3 * kDay);
  EXPECT_FALSE(ledger.LastDelivered("tam", CheckKind::kMessageLog));
  // Written with the entries past a pace of 7 days dropped, and read back.
  const std::string text = ledger.Text(kNow, 7);
  // The trash delivery of 30 days ago lies past the 7 days and is missing. "bob" stands before
  // "TAM" because sorting goes by capitals; in plain byte order "TAM" would come first.
  EXPECT_EQ(text,
            "korvel-ledger 1\n"
            "bob\tmsglog\t1799913600\tdelivered\n"
            "TAM\tsize\t1799740800\tdelivered\n"
            "TAM\tsize\t1800000000\theld back: warned 3 days ago\n");
  Ledger again;
  ASSERT_TRUE(again.Read(text, problem)) << problem;
  EXPECT_EQ(again.Text(kNow, 7), text);
  EXPECT_FALSE(again.LastDelivered("tam", CheckKind::kTrash));
  // 86405 seconds are one whole day and a rest, which also tries the singular "day".
  EXPECT_EQ(HeldBackWords(kNow - kDay - 5, kNow), "held back: warned 1 day ago");
}

// The texts fail in turn on the first line, a missing field, an unknown kind, a signed time, an
// empty login and an unknown last word.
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
    // A bound of 7 days before 0 is negative, so any entry left behind would show up in the text.
    EXPECT_EQ(ledger.Text(0, 7), "korvel-ledger 1\n") << "taken as empty";
  }
}

// What a store's two parts of the ledger answer, looked up, is what the
// ledger read whole answers: for logins of every case and sort, kinds
// delivered and held, entries added since overriding the body's, and
// logins it never saw.
TEST(Pace, AViewOfTheTwoPartsAnswersAsTheWholeLedger) {
  constexpr std::int64_t kNow = 1'800'000'000, kDay = 86400;
  Ledger written;
  std::vector<std::string> logins;
  for (int i = 0; i < 300; ++i) {
    const char* stems[] = {"tam", "Bob", "z_last", "a.b", "J\xc3\xa9r\xc3\xb4me", "m-1"};
    logins.push_back(std::string(stems[i % 6]) + std::to_string(i / 6));
  }
  for (std::size_t i = 0; i < logins.size(); ++i) {
    // The uneven steps mix the cases: login 15 has a held size warning but no size delivery, while
    // login 0 has both. Ages stay under 7 days, so the 30 days of the writing below drop none.
    if (i % 4 != 3) written.Delivered(logins[i], CheckKind::kSize, kNow - (i % 7) * kDay);
    if (i % 3 == 0) written.Delivered(logins[i], CheckKind::kTrash, kNow - kDay);
    if (i % 5 == 0) written.Held(logins[i], CheckKind::kSize, kNow, "held back: warned 1 day ago");
  }
  const std::string body = written.Text(kNow, 30);
  std::string added;
  for (std::size_t i = 0; i < logins.size(); i += 7) {
    // As the directory may spell it another time.
    std::string login = logins[i];
    // The spelling changes for stems such as "tam", so the added entries must match the body's
    // without regard to case. The cast is needed because toupper is undefined for negative char
    // values.
    login[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(login[0])));
    added += Ledger::Line(login, CheckKind::kSize, kNow + 5, "delivered");
    // A held entry for a kind that has no deliveries here: the view must pass over it and still
    // answer none.
    added += Ledger::Line(login, CheckKind::kMessageLog, kNow + 5, "held back: warned 0 days ago");
  }
  Ledger whole;
  std::string problem;
  ASSERT_TRUE(whole.Read(body, problem) && whole.Add(added, problem)) << problem;
  const LedgerView view(body, added);
  std::vector<std::string> asked = logins;
  // Besides "TAM0", which is on record in other letters, these are unknown logins; the empty one
  // and "\xff" sort before and after the entries, driving the search to both ends of the body.
  asked.insert(asked.end(), {"", "nobody", "TAM0", "zz", "0", "\xff"});
  for (const std::string& login : asked) {
    for (CheckKind kind : {CheckKind::kSize, CheckKind::kMessageLog, CheckKind::kTrash}) {
      std::optional<std::int64_t> at;
      ASSERT_TRUE(view.LastDelivered(login, kind, at)) << login;
      EXPECT_EQ(at, whole.LastDelivered(login, kind)) << login << " " << static_cast<int>(kind);
    }
  }
  EXPECT_FALSE(view.Outgrown());
  // Body eighth and floor added together exceed either one alone, so this is outgrown whichever
  // applies.
  EXPECT_TRUE(LedgerView(body, std::string(body.size() / 8 + 64 * 1024, 'x')).Outgrown());
  // Exactly 64 KiB is not yet outgrown, as the comparison is strict.
  EXPECT_FALSE(LedgerView("", std::string(64 * 1024, 'x')).Outgrown());
}

TEST(Pace, AViewSaysWhereWhatItReadsIsNoLedger) {
  std::optional<std::int64_t> at;
  const std::string body = "korvel-ledger 1\namy\tsize\t5\tdelivered\nbob\tsize\t6\tdelivered\n";
  EXPECT_TRUE(LedgerView(body, "").LastDelivered("bob", CheckKind::kSize, at));
  EXPECT_EQ(at, 6);
  struct Case {
    const char* body;
    const char* added;
  } cases[] = {
      {"something else\n", ""},
      {"korvel-ledger 1\nbob\tsize\t6\tsent\n", ""},
      {"korvel-ledger 1\nbob\tsize\tsix\tdelivered\n", ""},
      {"korvel-ledger 1\n", "bob\tsize\t7\n"},
      {"korvel-ledger 1\n", "no tab at all\n"},
  };
  // Each body holds one entry at most, so the search can't miss the bad line. In a longer body the
  // view could answer without reading it, where a whole reading would refuse.
  for (const Case& one : cases) {
    EXPECT_FALSE(LedgerView(one.body, one.added).LastDelivered("bob", CheckKind::kSize, at))
        << one.body << one.added;
    Ledger whole;
    std::string problem;
    EXPECT_FALSE(whole.Read(one.body, problem) && whole.Add(one.added, problem))
        << "read whole, the same is no ledger: " << one.body << one.added;
  }
}

}  // namespace
}  // namespace korvel::tools
