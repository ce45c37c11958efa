// SPDX-License-Identifier: MIT
#include "mailhost/roster.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/dos_names.h"

namespace korvel::tools::mailhost {
namespace {

// The userdb read as whole Users are: the rules the roster keeps in a few
// bytes a user.
void ReadWhole(const std::vector<std::string>& logins,
               const std::map<std::string, std::string>& names, const std::string& domain,
               std::vector<User>& users, std::vector<std::string>& problems) {
  std::set<std::string> seen;
  for (const std::string& login : logins) {
    std::size_t at = login.find('@');
    User user;
    user.login = login;
    user.name = login.substr(0, at);
    // Skipped before LoginProblem is asked, as in Take, so another domain's login is never
    // reported.
    if (at != std::string::npos && !SameDosName(login.substr(at + 1), domain)) continue;
    if (std::string why = LoginProblem(user.login, user.name); !why.empty()) {
      problems.push_back(why);
      continue;
    }
    // Names are compared in capitals and the first one wins. A login repeated byte for byte would
    // be reported here, though Roster takes it as a twin without a word; the logins compared below
    // therefore hold no exact repeat.
    if (!seen.insert(DosUpper(user.name)).second) {
      problems.push_back(login + " is given twice; left out");
      continue;
    }
    // Looked up by the login exactly as the server gave it, domain included.
    auto name = names.find(login);
    if (name != names.end()) user.full_name = name->second;
    users.push_back(user);
  }
  AssignListedNames(users, &problems);
}

TEST(Roster, ListsTheUserdbAsWholeUsersWouldBe) {
  const std::string domain = "example.org";
  const std::vector<std::string> logins = {"tam@example.org",
                                           "x@other.net",
                                           "TAM",
                                           "ines@EXAMPLE.org",
                                           "bad\x01login",
                                           "averyveryverylonglogin1@example.org",
                                           "bob",
                                           "robert",
                                           "j1",
                                           "j2",
                                           " lead",
                                           "AveryVeryVeryLongLogin2",
                                           "eve",
                                           "zoe@example.org",
                                           "zo\xc3\xab"};
  // "bob" and "robert" have full names alike but for case, "j1" and "j2" the very same one, so the
  // listed names have clashes to settle.
  const std::map<std::string, std::string> names = {
      {"tam@example.org", "Tam Oakhurst"},
      {"ines@EXAMPLE.org", "Ines Oakhurst"},
      {"bob", "Bob"},
      {"robert", "BOB"},
      {"j1", "John Smith"},
      {"j2", "John Smith"},
      {"eve", "Eve Online"},
      {"zoe@example.org", "Zo\xc3\xab M\xc3\xbcller"}};
  std::vector<User> expected;
  std::vector<std::string> expected_problems;
  ReadWhole(logins, names, domain, expected, expected_problems);

  Roster roster;
  // The order is the one Roster needs: every login, then the duplicates, then the full names, and
  // Settle last.
  for (const std::string& login : logins) roster.Take(login, domain);
  roster.DropGivenTwice(domain);
  for (std::size_t i = 0; i < roster.size(); ++i) {
    auto name = names.find(roster.Login(i, domain));
    if (name != names.end()) roster.SetFullName(i, name->second);
  }
  ListedNames listed;
  std::vector<std::string> problems;
  roster.Settle(listed, domain, problems);
  // Compares the order as well as the words, though Roster finds its duplicates in a later pass
  // than its refusals.
  EXPECT_EQ(problems, expected_problems);
  std::vector<User> got;
  for (std::size_t i = 0; i < roster.size(); ++i) {
    User user = roster.At(i, domain);
    // Listed turns away the dropped users, whose places are still counted in size().
    if (listed.Listed(i, user)) got.push_back(user);
  }
  // Stops the test on a difference, since the loop below indexes both lists by one number.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].login, expected[i].login);
    EXPECT_EQ(got[i].name, expected[i].name);
    EXPECT_EQ(got[i].full_name, expected[i].full_name);
    EXPECT_EQ(got[i].listed, expected[i].listed);
  }
  // The store's own domain is held once, not with every login.
  EXPECT_EQ(roster.Stored(0), "tam");
  EXPECT_TRUE(roster.own_domain(0));
  // The domain taken off in storage is put back by Login.
  EXPECT_EQ(roster.Login(0, domain), "tam@example.org");
}

// A login doveadm would take for an option or a mask stands for other
// users; one given twice byte for byte (two userdbs) is one user.
TEST(Roster, LeavesOutOptionsAndMasksAndTakesTwinsAsOne) {
  const std::string domain = "example.org";
  Roster roster;
  for (const char* login :
       {"tam", "-u", "a*", "b?", "c%d", "ines", "tam", "TAM", "ines@example.org", "", "zoe"}) {
    roster.Take(login, domain);
  }
  roster.DropGivenTwice(domain);
  ListedNames listed;
  std::vector<std::string> problems;
  roster.Settle(listed, domain, problems);
  EXPECT_EQ(problems,
            (std::vector<std::string>{
                "the login -u would be read by doveadm as an option or a mask; left out",
                "the login a* would be read by doveadm as an option or a mask; left out",
                "the login b? would be read by doveadm as an option or a mask; left out",
                "the login c%d would be read by doveadm as an option or a mask; left out",
                "TAM is given twice; left out", "ines@example.org is given twice; left out",
                "an empty login; left out"}));
  std::vector<std::string> logins;
  for (std::size_t i = 0; i < roster.size(); ++i) {
    User user = roster.At(i, domain);
    // Only user 0 is a twin: "ines" was given again with the domain written out, which makes it a
    // duplicate that is reported.
    if (listed.Listed(i, user)) logins.push_back(user.login + (roster.twin(i) ? " (twice)" : ""));
  }
  EXPECT_EQ(logins, (std::vector<std::string>{"tam (twice)", "ines", "zoe"}));
}

}  // namespace
}  // namespace korvel::tools::mailhost
