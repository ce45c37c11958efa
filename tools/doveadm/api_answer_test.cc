// SPDX-License-Identifier: MIT
#include "doveadm/api_answer.h"

#include <gtest/gtest.h>

namespace korvel::tools::doveadm {
namespace {

// What one call of ReadApiAnswer gave back, with its callbacks' output flattened to strings for
// comparison.
struct Read {
  std::string problem;
  int status = 0;
  std::vector<std::string> given;  // "key:field=value,..." a leaf, or a login
};

// Both callbacks write into `read` by reference, so they may run only during the call below. A
// leaf from an array has an empty key and begins with ":", as in ":username=tam,", while a keyed
// one begins with its login, as in "tam:uid=5000,".
Read ReadOf(const std::string& body, Shape shape, const std::string& tag = "t") {
  Read read;
  Expected expected{tag, shape,
                    [&](const Leaf& leaf) {
                      std::string text = leaf.key + ":";
                      for (const auto& [field, value] : leaf.fields) {
                        text += field + "=" + value + ",";
                      }
                      read.given.push_back(text);
                    },
                    [&](std::string_view login) { read.given.emplace_back(login); }};
  read.problem = ReadApiAnswer(body, expected, read.status);
  return read;
}

// What Dovecot answers, and what it must not be taken for.
TEST(ApiAnswer, TakesOnlyAWholeAnswerOfItsShapeUnderItsTag) {
  // An error entry under the right tag counts as sound: the question was answered, and `status`
  // carries the failure. That is why exitCode 68 expects an empty problem with 68, and an error
  // without a code expects 1.
  struct Row {
    std::string body;
    Shape shape;
    bool sound;
    // Stays 0 in every unsound row, since an exit status is set only once the tag has matched and
    // the kind is "error".
    int status;
    std::vector<std::string> given;
  } rows[] = {
      {R"([["doveadmResponse",[{"username":"tam","mailbox":"INBOX","messages":"1","vsize":"21"}],"t"]])",
       Shape::kRows,
       true,
       0,
       {":username=tam,mailbox=INBOX,messages=1,vsize=21,"}},
      {R"([["doveadmResponse",[],"t"]])", Shape::kRows, true, 0, {}},
      {R"([["doveadmResponse",{"userList":["tam","ines"]},"t"]])",
       Shape::kList,
       true,
       0,
       {"tam", "ines"}},
      {R"([["doveadmResponse",{"tam":{"uid":"5000","korvel_name":"Tam"},"bob":{"uid":"5002"}},"t"]])",
       Shape::kKeyed,
       true,
       0,
       {"tam:uid=5000,korvel_name=Tam,", "bob:uid=5002,"}},
      {R"([["error",{"type":"exitCode", "exitCode":68},"t"]])", Shape::kRows, true, 68, {}},
      {R"([["error",{"type":"exitCode"},"t"]])", Shape::kRows, true, 1, {}},
      // None of these is an answer.
      {R"({})", Shape::kList, false, 0, {}},
      {R"([])", Shape::kRows, false, 0, {}},
      {R"([["doveadmResponse",{},"t"]])", Shape::kList, false, 0, {}},
      {R"([["doveadmResponse",{"userList":[1,2]},"t"]])", Shape::kList, false, 0, {}},
      {R"([["doveadmResponse",[],5]])", Shape::kRows, false, 0, {}},
      {R"([["doveadmResponse",[],"other"]])", Shape::kRows, false, 0, {}},
      {R"([["doveadmResponse",[]]])", Shape::kRows, false, 0, {}},
      {R"([["doveadmResponse",[],"t"],["doveadmResponse",[],"t"]])", Shape::kRows, false, 0, {}},
      {R"([["doveadmResponse",{"a":{}},"t"]])", Shape::kRows, false, 0, {}},
      {R"([["doveadmResponse",[{"mailbox":["x"]}],"t"]])", Shape::kRows, false, 0, {}},
      {R"([["doveadmResponse",[{"username":"tam"})", Shape::kRows, false, 0, {}},
      {R"([["whatever",[],"t"]])", Shape::kRows, false, 0, {}},
      {R"([[[[[[[[[[]]]]]]]]]])", Shape::kRows, false, 0, {}},
      {"", Shape::kRows, false, 0, {}},
  };
  for (const Row& row : rows) {
    Read read = ReadOf(row.body, row.shape);
    EXPECT_EQ(read.problem.empty(), row.sound) << row.body << ": " << read.problem;
    EXPECT_EQ(read.status, row.status) << row.body;
    // What was handed over is compared for sound answers only. The body cut off after
    // {"username":"tam"} has already given ":username=tam," before its end is found missing,
    // though its row lists nothing.
    if (row.sound) {
      EXPECT_EQ(read.given, row.given) << row.body;
    }
  }
}

TEST(ApiAnswer, AValueWithoutEndIsNoAnswer) {
  // 3 << 20 is 3145728 bytes, three times the limit, and they stand in one string. The parser
  // raises no event inside a string, so the distance from the last event grows until the reader
  // gives up.
  std::string body = R"([["doveadmResponse",{"userList":[")" + std::string(3 << 20, 'a');
  Read read = ReadOf(body + R"("]},"t"]])", Shape::kList);
  EXPECT_EQ(read.problem, "a value longer than 1 MiB");
  // The login would be handed over only at its closing quote, which is never reached, so no
  // shortened login gets out.
  EXPECT_TRUE(read.given.empty());
}

TEST(ApiEntries, EachCommandByItsOwnTag) {
  std::vector<Entry> entries;
  // The call succeeds although some commands have no sound entry: true says only that the body is
  // an array, and each tag's own kind tells how its command fared. Tag "4" is answered once as a
  // response and once as an error, and neither is taken.
  ASSERT_TRUE(ReadEntries(R"([["doveadmResponse",[],"0"],["error",{"exitCode":73},"2"],)"
                          R"(["doveadmResponse",[{"messages":"0"}],"3"],)"
                          R"(["doveadmResponse",[],"4"],["error",{},"4"],)"
                          R"(["doveadmResponse",[],5]])",
                          {"0", "1", "2", "3", "4", "5"}, entries));
  EXPECT_EQ(entries[0].kind, "doveadmResponse");
  EXPECT_EQ(entries[1].kind, "");  // no entry of its own: not done
  EXPECT_EQ(entries[2].kind, "error");
  EXPECT_EQ(entries[2].exit_status, 73);
  // An ASSERT, because the next line indexes the first row and must not run without one.
  ASSERT_EQ(entries[3].rows.size(), 1u);
  EXPECT_EQ(entries[3].rows[0].Field("messages"), "0");
  EXPECT_EQ(entries[4].kind, "");  // answered twice
  EXPECT_EQ(entries[5].kind, "");  // a tag that is no text
  // Two ways to be no answer at all: JSON that is no array, and an array cut short. Either gives
  // false, not six or one unanswered commands.
  EXPECT_FALSE(ReadEntries("{}", {"0"}, entries));
  EXPECT_FALSE(ReadEntries("[[\"doveadmResponse\"", {"0"}, entries));
}

}  // namespace
}  // namespace korvel::tools::doveadm
