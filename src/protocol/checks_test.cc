// SPDX-License-Identifier: MIT
#include "protocol/checks.h"

#include <gtest/gtest.h>

#include "protocol/files.h"

namespace korvel::protocol {
namespace {

// What korvel composes, IMPORT reads back: a subject's figures, by the
// same words, whatever the check.
TEST(Checks, AWarningsSubjectIsReadBackByTheWordsItWasComposedWith) {
  // The blanks in a figure or limit go into the subject as given and are dropped on reading: " 1 "
  // before " old messages" puts two blanks in the text and still reads back as 1.
  struct Row {
    CheckKind kind;
    const char* figure;  // as korvel prints it
    const char* limit;
    const char* subject;
    long long read_figure, read_limit;
  } rows[] = {
      {CheckKind::kSize, "2107", "2000",
       "Subject: Your mailbox size is 2107 KBytes. The limit is 2000 KBytes.", 2107, 2000},
      {CheckKind::kMessageLog, " 2 ", "10",
       "Subject:  2 msgs in your Message Log Folder older than 10 days.", 2, 10},
      {CheckKind::kTrash, " 1 ", "7",
       "Subject: 1  old messages in your Trash Folder, 7 days is the limit.", 1, 7},
      {CheckKind::kTrash, " 1 ", " 30",
       "Subject: 1  old messages in your Trash Folder,  30 days is the limit.", 1, 30},
  };
  for (const Row& row : rows) {
    const std::string subject = WarningSubject(row.kind, row.figure, row.limit);
    EXPECT_EQ(subject, row.subject);
    // ReadWarningSubject expects the text after "Subject:", so the keyword is cut off the composed
    // line first.
    auto read = ReadWarningSubject(row.kind, subject.substr(kSubjectKeyword.size()));
    // ASSERT rather than EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(read) << subject;
    EXPECT_EQ(read->figure, row.read_figure) << subject;
    EXPECT_EQ(read->limit, row.read_limit) << subject;
  }
  // Each subject breaks the form in one place: a limit in letters, another check's words, text
  // after the closing words, a figure in letters.
  for (auto [kind, subject] :
       {std::pair{CheckKind::kMessageLog,
                  " 2 msgs in your Message Log Folder older than ten days."},
        std::pair{CheckKind::kTrash, " 2 msgs in your Message Log Folder older than 10 days."},
        std::pair{CheckKind::kMessageLog,
                  " 2 msgs in your Message Log Folder older than 10 days. P.S."},
        std::pair{CheckKind::kSize,
                  " Your mailbox size is big KBytes. The limit is 2000 KBytes."}}) {
    EXPECT_FALSE(ReadWarningSubject(kind, subject)) << subject;
  }
}

TEST(Checks, EachCheckIsKnownByItsRequestAndItsWarningFile) {
  for (CheckKind kind : kChecks) {
    const CheckWords& words = WordsOf(kind);
    EXPECT_EQ(WarningFileCheck(words.warning_file), kind);
    // An age check's request is only a prefix and is refused without days, so a number is added to
    // it; the size check's must stay exactly as the table has it.
    const std::string request = std::string(words.request) + (words.takes_days ? "7" : "");
    auto read = ReadRequest(request);
    ASSERT_TRUE(read) << request;
    EXPECT_EQ(read->kind, kind);
  }
  // The table has this name in capitals; the lower-case form must find the same check, while the
  // administrator's report belongs to none.
  EXPECT_EQ(WarningFileCheck("kv_user.rpt"), CheckKind::kSize);
  EXPECT_FALSE(WarningFileCheck("ADMIN.RPT"));
  // The rows cover the day count's edges: blanks, either sign, a number held to 1000000, and
  // refusals for no digits, a split number, a blank after the sign and words after a complete
  // request.
  struct Row {
    const char* words;
    bool known;
    CheckKind kind;
    long long days;
  } rows[] = {
      {"MESSAGES/ALL", true, CheckKind::kSize, 0},
      {"MESSAGES/MSGLOG/DAYS/10", true, CheckKind::kMessageLog, 10},
      {"MESSAGES/TRASHFOLD/DAYS/ 7", true, CheckKind::kTrash, 7},
      {"MESSAGES/TRASHFOLD/DAYS/+7 ", true, CheckKind::kTrash, 7},
      {"MESSAGES/MSGLOG/DAYS/-3", true, CheckKind::kMessageLog, -3},
      {"MESSAGES/MSGLOG/DAYS/99999999999999999999", true, CheckKind::kMessageLog, 1000000},
      {"MESSAGES/MSGLOG/DAYS/", false, CheckKind::kSize, 0},
      {"MESSAGES/MSGLOG/DAYS/1 0", false, CheckKind::kSize, 0},
      {"MESSAGES/MSGLOG/DAYS/- 5", false, CheckKind::kSize, 0},
      {"MESSAGES/ALL MORE", false, CheckKind::kSize, 0},
  };
  for (const Row& row : rows) {
    auto read = ReadRequest(row.words);
    ASSERT_EQ(read.has_value(), row.known) << row.words;
    // Where a refusal was expected there is no value to read, so the row's kind and days are not
    // compared.
    if (!read) continue;
    EXPECT_EQ(read->kind, row.kind) << row.words;
    EXPECT_EQ(read->days, row.days) << row.words;
  }
}

}  // namespace
}  // namespace korvel::protocol
