// SPDX-License-Identifier: MIT
#include "mailhost/passwd_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/text.h"

namespace korvel::tools::mailhost {
namespace {

User Named(const std::string& login, const std::string& full_name) {
  User user;
  user.login = login;
  user.name = login.substr(0, login.find('@'));
  user.full_name = full_name;
  return user;
}

TEST(PasswdFile, ReadsThePasswdFileOfTheDomain) {
  std::vector<std::string> problems;
  std::vector<User> users = ParsePasswdFile(
      "# users\n"
      "tam:{PLAIN}x:5001:5001:Tam Oakhurst,Room 4,555:/home/tam::\r\n"
      "\n"
      "ines@EXAMPLE.org:{PLAIN}y:::Ines Oakhurst:/home/ines\n"
      "other@elsewhere.net:{PLAIN}z:::Someone Else::\n"
      "bob\n"
      ":{PLAIN}nobody:::No Login::\n"
      "TAM:{PLAIN}again:::Tam Twice::\n"
      "eve:{PLAIN}e:50x1::Eve::\n",
      "example.org", problems);
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].login, "tam");
  EXPECT_EQ(users[0].full_name, "Tam Oakhurst");
  EXPECT_EQ(users[0].uid, 5001);
  EXPECT_EQ(users[0].home, "/home/tam");
  EXPECT_EQ(users[1].login, "ines@EXAMPLE.org");
  EXPECT_EQ(users[1].name, "ines");
  EXPECT_EQ(users[1].uid, -1);
  EXPECT_EQ(users[2].login, "bob");
  EXPECT_EQ(users[2].full_name, "");
  EXPECT_EQ(problems, (std::vector<std::string>{"line 7: no login", "line 8: TAM is given twice",
                                                "line 9: the uid or gid of eve is no number"}));
}

// Nothing a passwd-file holds can end, split or shift a listing's row: a
// login that no listing could carry is left out and named, a gecos that is
// no UTF-8 gives no full name, a uid past 32 bits is no number.
TEST(PasswdFile, LeavesOutWhatNoListingCouldCarry) {
  struct Row {
    std::string line;
    std::string problem;  // "" where the user is kept
    std::string full_name = "";
  } rows[] = {
      {"Subtotal:x:::::", "line 1: the login Subtotal holds \"Subtotal\"; left out"},
      {"my Mailbox Name:x:::::",
       "line 1: the login my Mailbox Name holds \"Mailbox Name\"; left out"},
      {"ca\rrol:x:::::", "line 1: the login ca\rrol holds a control character; left out"},
      {"t\tab:x:::::", "line 1: the login t\tab holds a control character; left out"},
      {"z\x1a:x:::::", "line 1: the login z\x1a holds a control character; left out"},
      {" sp:x:::::", "line 1: the login \" sp\" begins or ends with a blank; left out"},
      {"\xe2\x82\xac:x:::::",
       "line 1: the login \xe2\x82\xac has characters code page 437 lacks; left out"},
      {"big:x:4294967296::::", "line 1: the uid or gid of big is no number"},
      {"big:x::99999999999:::", "line 1: the uid or gid of big is no number"},
      {"top:x:4294967294:0:Top::", "", "Top"},
      {"m\xc3\xbcller:x:::M\xc3\xbcller::", "", "M\xc3\xbcller"},
      {"lat:x:::M\xfcller::", ""},                       // Latin-1
      {"ovl:x:::Tam\xc0\xa0Oakhurst::", ""},             // an overlong blank
      {"sur:x:::\xed\xa0\x80::", ""},                    // a surrogate
      {"hi:x:::" + std::string(50, '\x80') + "::", ""},  // stray continuation bytes
  };
  for (const Row& row : rows) {
    std::vector<std::string> problems;
    std::vector<User> users = ParsePasswdFile(row.line + "\n", "example.org", problems);
    if (row.problem.empty()) {
      ASSERT_EQ(users.size(), 1u) << row.line;
      EXPECT_EQ(users[0].full_name, row.full_name) << row.line;
      EXPECT_TRUE(problems.empty()) << row.line;
    } else {
      EXPECT_TRUE(users.empty()) << row.line;
      EXPECT_EQ(problems, std::vector<std::string>{row.problem}) << row.line;
    }
  }
}

TEST(PasswdFile, FindsARecipientByListedNameLoginOrFullName) {
  std::vector<User> users = {Named("postmaster", "Postmaster"),
                             Named("tam@example.org", "Tam Oakhurst"), Named("j1", "John Smith"),
                             Named("j2", "John Smith"), Named("zoe", "Zo\xc3\xab")};
  AssignListedNames(users);
  struct Row {
    const char* name;
    Found found;
    std::size_t index;
  } rows[] = {
      {"Tam Oakhurst", Found::kOne, 1},
      {" tam oakhurst ", Found::kOne, 1},
      {"tam", Found::kOne, 1},
      {"TAM@example.org", Found::kOne, 1},
      {"Administrator", Found::kOne, 0},
      {"j2", Found::kOne, 3},
      {"John Smith", Found::kSeveral, 0},
      {"Tam Oakhurs", Found::kNone, 0},
      {"Zo\x89", Found::kOne, 4},
      {"", Found::kNone, 0},
  };
  const std::string text =
      "postmaster:x:::Postmaster::\ntam@example.org:x:::Tam Oakhurst::\nj1:x:::John Smith::\n"
      "j2:x:::John Smith::\nzoe:x:::Zo\xc3\xab::\nother@example.net:x:::Tam Oakhurst::\n";
  for (const Row& row : rows) {
    std::size_t index = 99;
    EXPECT_EQ(FindRecipient(users, row.name, "postmaster", index), row.found) << row.name;
    User found;
    EXPECT_EQ(FindRecipientIn(text, "example.org", row.name, "postmaster", found), row.found)
        << row.name;
    if (row.found == Found::kOne) {
      EXPECT_EQ(index, row.index) << row.name;
      EXPECT_EQ(found.login, users[row.index].login) << row.name;
    }
  }
}

// The lookup over the text reads only the lines the answer can depend on;
// the answer is the one over every user, for every name the directory
// could be asked by: each login, name, full name and listed name, their
// 20-column cuts, and names no one has.
TEST(PasswdFile, TheLookupOverTheTextAnswersAsOverEveryUser) {
  const std::string text =
      "bob:x:::Robert Oakhurst::\n"
      "robert:x:::Bob::\n"                   // a full name that is another's login
      "averyveryverylonglogin1:x:::Ann::\n"  // logins alike in 20 columns
      "AveryVeryVeryLongLogin2:x:::Ann Two::\n"
      "j1:x:::John Smith::\n"
      "j2:x:::john smith::\n"  // full names alike without regard to case
      "tam@example.org:x:::Tam Oakhurst::\n"
      "tam:x:::Tam Again::\n"                    // the same login twice: the first counts
      "tam@elsewhere.net:x:::Tam Elsewhere::\n"  // another domain's
      "zoe:x:::Zo\xc3\xab Oakhurst::\n"
      "Subtotal:x:::Left Out::\n"
      "postmaster:x:::::\n"
      "Mailbox Name Jones:x:::Robert Oakhurst::\n"
      "cr:x:::Carriage Return\r\r\n";  // a CR of its own before the line's
  std::vector<std::string> problems;
  std::vector<User> users = ParsePasswdFile(text, "example.org", problems);
  AssignListedNames(users);
  std::vector<std::string> names = {
      "Administrator",       "nobody",         "", "Tam", "Zo\x89 Oakhurst",
      "Averyveryverylonglo", "Robert Oakhurst"};
  for (const User& user : users) {
    for (const std::string& name : {user.login, user.name, user.full_name, user.listed}) {
      names.push_back(name);
      names.push_back(name.substr(0, 20));
    }
  }
  for (const std::string& name : names) {
    std::size_t index = 0;
    Found whole = FindRecipient(users, name, "postmaster", index);
    User found;
    EXPECT_EQ(FindRecipientIn(text, "example.org", name, "postmaster", found), whole) << name;
    if (whole == Found::kOne) {
      EXPECT_EQ(found.login, users[index].login) << name;
      EXPECT_EQ(found.listed, users[index].listed) << name;
    }
  }
}

// The directory read line by line, never held, as the whole text reads:
// the users listed and the problems said first, in the same order; a
// directory that changes between its readings fails rather than give a
// mixture.
TEST(PasswdFile, ReadInTurnItGivesWhatTheWholeTextGives) {
  const std::string text =
      "tam:{PLAIN}x:5001:5001:Tam Oakhurst::\n"
      "averyveryverylonglogin1:x:::::\n"
      "eve:{PLAIN}e:50x1::Eve::\n"
      "TAM:{PLAIN}again:::Tam Twice::\n"
      "averyveryverylonglogin2:x:::::\n"
      "ines:x:::Ines Oakhurst::\n";
  std::vector<std::string> expected;
  std::vector<User> users = ParsePasswdFile(text, "example.org", expected);
  AssignListedNames(users, &expected);
  ASSERT_EQ(expected.size(), 4u);
  int readings = 0;
  std::string current = text;
  ReadLines read = [&](const std::function<void(std::string_view, std::size_t)>& line,
                       std::string&) {
    ++readings;
    EachLine(current, line);
    return true;
  };
  std::vector<std::string> said, given;
  std::string failure;
  EXPECT_TRUE(EachPasswdUser(
      read, "example.org", [&](const std::string& problem) { said.push_back(problem); },
      [&](const User& user) {
        EXPECT_EQ(said.size(), expected.size()) << "every problem before the first user";
        given.push_back(user.listed);
      },
      failure));
  EXPECT_EQ(said, expected);
  EXPECT_EQ(given, (std::vector<std::string>{"Tam Oakhurst", "Ines Oakhurst"}));
  EXPECT_EQ(readings, 4) << "shared logins and left-out users read again, no more";

  // One user more by the last reading: no whole directory.
  readings = 0;
  given.clear();
  read = [&](const std::function<void(std::string_view, std::size_t)>& line, std::string&) {
    EachLine(++readings == 1 ? text : text + "zoe:x:::Zoe::\n", line);
    return true;
  };
  EXPECT_FALSE(EachPasswdUser(
      read, "example.org", [](const std::string&) {},
      [&](const User& user) { given.push_back(user.login); }, failure));
  EXPECT_EQ(failure, "the user directory changed while it was read");
}

}  // namespace
}  // namespace korvel::tools::mailhost
