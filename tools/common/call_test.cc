// SPDX-License-Identifier: MIT
#include "common/call.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvel::tools {
namespace {

// Runs ReadCall on word lists the way main would receive them, and checks the Call or the
// complaint that comes back. The helper takes its words by value because argv needs writable
// characters; those pointers live only until it returns, so what a test checks afterwards must be
// the Call's own strings. No null pointer ends this argv: argc alone bounds the reading.
bool Read(Program program, std::vector<std::string> words, Call& call, std::string& problem) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  return ReadCall(program, static_cast<int>(argv.size()), argv.data(), call, problem);
}

TEST(Call, ReadsChkstatsRequestOnce) {
  struct Row {
    std::vector<std::string> rest;
    bool known;
    CheckKind kind = CheckKind::kSize;
    long long days = 0;
  } rows[] = {
      {{"MESSAGES/ALL"}, true, CheckKind::kSize, 0},
      {{"messages/all"}, true, CheckKind::kSize, 0},
      {{"MESSAGES/MSGLOG/DAYS/10"}, true, CheckKind::kMessageLog, 10},
      {{"MESSAGES/TRASHFOLD/DAYS/", "7"}, true, CheckKind::kTrash, 7},  // split at a blank
      {{"MESSAGES/TRASHFOLD/DAYS/+7 "}, true, CheckKind::kTrash, 7},
      {{"MESSAGES/MSGLOG/DAYS/-3"}, true, CheckKind::kMessageLog, -3},
      {{"MESSAGES/MSGLOG/DAYS/99999999999999999999"}, true, CheckKind::kMessageLog, 1000000},
      {{"MESSAGES/MSGLOG/DAYS/"}, false},
      {{"MESSAGES/MSGLOG/DAYS/ten"}, false},
      {{"MESSAGES/MSGLOG/DAYS/1", "0"}, false},  // not 10: the blank stays between them
      {{"MESSAGES/MSGLOG/DAYS/7x"}, false},
      {{"MESSAGES/ALL", "MORE"}, false},
      {{"MESSAGES/SOMETHING"}, false},
      {{}, false},
  };
  for (const Row& row : rows) {
    // Four words fill argv[0] to argv[3], so a row's words begin at argv[4]. The row with none
    // gives argc 4, the least ReadCall accepts: it returns true and leaves the request unset.
    std::vector<std::string> words = {"CHKSTAT.EXE", "MAIN", "SECRET", "M:\\CCDATA"};
    words.insert(words.end(), row.rest.begin(), row.rest.end());
    Call call;
    std::string problem;
    ASSERT_TRUE(Read(Program::kChkstat, words, call, problem));
    std::string shown = row.rest.empty() ? "" : row.rest[0];
    ASSERT_EQ(call.request.has_value(), row.known) << shown;
    // An unknown request is an empty optional, which the two checks below must not dereference.
    if (!row.known) continue;
    EXPECT_EQ(call.request->kind, row.kind) << shown;
    EXPECT_EQ(call.request->days, row.days) << shown;
  }
}

TEST(Call, ReadsThePostOfficeAndTheFile) {
  Call call;
  std::string problem;
  ASSERT_TRUE(Read(Program::kExport,
                   {"EXPORT", "dublin-po1", "EXAMPLE", "CCDATA", "@NAMES.TMP", "DIRECTORY/LL/LR"},
                   call, problem));
  EXPECT_EQ(call.post_office, "dublin-po1");
  EXPECT_EQ(call.password, "EXAMPLE");
  EXPECT_EQ(call.path, "CCDATA");
  EXPECT_EQ(call.file, "NAMES.TMP");
  EXPECT_EQ(call.rest, "@NAMES.TMP DIRECTORY/LL/LR");
  EXPECT_FALSE(call.request);
  // The same Call is used again: ReadCall assigns it whole, so NAMES.TMP from the EXPORT line must
  // be gone.
  ASSERT_TRUE(Read(Program::kImport, {"IMPORT", "A", "B", "C", "KV_USER.RPT"}, call, problem));
  EXPECT_EQ(call.file, "") << "no @, no file";
  // Three words are one short of the minimum, so only the complaint is set.
  EXPECT_FALSE(Read(Program::kImport, {"IMPORT", "A", "B"}, call, problem));
  EXPECT_EQ(problem, "usage: IMPORT postoffice password path ...");
}

}  // namespace
}  // namespace korvel::tools
