// SPDX-License-Identifier: MIT
#include "common/users.h"

#include <gtest/gtest.h>

namespace korvel::tools {
namespace {

User Named(const std::string& login, const std::string& full_name) {
  User user;
  user.login = login;
  user.name = login.substr(0, login.find('@'));
  user.full_name = full_name;
  return user;
}

std::vector<std::string> Listed(std::vector<User> users) {
  AssignListedNames(users);
  std::vector<std::string> names;
  for (const User& user : users) names.push_back(user.listed);
  return names;
}

TEST(ListedNames, ListsAFullNameOnlyWhereKorvelCanCarryItBackToOneUser) {
  struct Row {
    std::vector<User> users;
    std::vector<std::string> listed;
  } rows[] = {
      {{Named("tam", "Tam Oakhurst"), Named("bob", "")}, {"Tam Oakhurst", "bob"}},
      // The listing's 20 columns are all korvel tells names apart by.
      {{Named("a1", "Alexandra Featherstonehaugh"), Named("a2", "alexandra featherstone-Smythe"),
        Named("c", "Christopher Montgomery")},
       {"a1", "a2", "Christopher Montgomery"}},
      {{Named("j1", "John Smith"), Named("j2", "John Smith")}, {"j1", "j2"}},
      // A full name that is another user's login, or one's own.
      {{Named("bob", "Bob"), Named("robert", "BOB")}, {"bob", "robert"}},
      {{Named("bob", "Bob")}, {"Bob"}},
      // Not of the code page, a control character, past 50 characters.
      {{Named("ko", "\xe9\x87\x91 Kim"), Named("ch", "Bad\x1b[2JName"),
        Named("long", std::string(51, 'x')), Named("zoe", "Zo\xc3\xab M\xc3\xbcller")},
       {"ko", "ch", "long", "Zo\x89 M\x81ller"}},
      // A name that would end a listing's rows, or begin them again.
      {{Named("st", "Subtotal Jones"), Named("mn", "Mailbox Names Ltd"), Named("sub", "subtotal")},
       {"st", "mn", "subtotal"}},
      // Logins alike in their first 20 characters: neither could be warned.
      {{Named("averyveryverylonglogin1", ""), Named("tam", ""),
        Named("AveryVeryVeryLongLogin2", "")},
       {"tam"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Listed(row.users), row.listed) << row.listed[0];
  }
  std::vector<User> users = {Named("averyveryverylonglogin1", ""),
                             Named("averyveryverylonglogin2", "")};
  std::vector<std::string> problems;
  AssignListedNames(users, &problems);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "the login averyveryverylonglogin1 shares the listing's first 20 "
                          "characters with another; left out",
                          "the login averyveryverylonglogin2 shares the listing's first 20 "
                          "characters with another; left out"}));
}

}  // namespace
}  // namespace korvel::tools
