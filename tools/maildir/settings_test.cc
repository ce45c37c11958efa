// SPDX-License-Identifier: MIT
#include "maildir/settings.h"

#include <gtest/gtest.h>

namespace korvel::tools::maildir {
namespace {

TEST(StoreSettings, ReadsEveryKeyAndRefusesWhatItCannotTake) {
  StoreSettings settings;
  std::string error;
  // Stops the test on a refusal, since the checks below would otherwise read settings filled only
  // up to the bad line. The text varies case, blanks and tabs on purpose: " Domain = Example.org "
  // must give "Example.org", its value's case kept.
  ASSERT_TRUE(
      ParseStoreSettings("# remark\r\n Domain = Example.org \nusers=/etc/dovecot/users\n"
                         "LAYOUT = fs\nsent = Sent Items , Sent\ntrash=Deleted Items\n"
                         "deliver = /usr/lib/dovecot/dovecot-lda \t-d\t%u\nmail=%h/Mail\n"
                         "timeout = 20\nremind = 7\ndetails = No\nledger = /var/lib/korvel/pace\n",
                         settings, error))
      << error;
  EXPECT_EQ(settings.domain, "Example.org");
  EXPECT_EQ(settings.users, "/etc/dovecot/users");
  EXPECT_TRUE(settings.fs_layout);
  // Commas part the names and the blanks around each go, but a blank within one stays: "Sent Items
  // , Sent" gives two names, in the order written.
  EXPECT_EQ(settings.FolderNames(CheckKind::kMessageLog),
            (std::vector<std::string>{"Sent Items", "Sent"}));
  EXPECT_EQ(settings.FolderNames(CheckKind::kTrash), (std::vector<std::string>{"Deleted Items"}));
  // A fresh object shows the defaults, which the one name set above replaced rather than joined.
  EXPECT_EQ(StoreSettings().FolderNames(CheckKind::kTrash),
            (std::vector<std::string>{"Trash", "Deleted Items", "Deleted Messages"}));
  // A run of blanks and tabs parts words once, and %u is still unexpanded after parsing.
  EXPECT_EQ(settings.deliver,
            (std::vector<std::string>{"/usr/lib/dovecot/dovecot-lda", "-d", "%u"}));
  EXPECT_EQ(settings.mail, "%h/Mail");
  // The text sets no secret, so the constructor's default must survive.
  EXPECT_EQ(settings.secret, "korvel-maildir.secret");
  EXPECT_EQ(settings.timeout, 20);
  EXPECT_EQ(StoreSettings().timeout, 300);
  EXPECT_EQ(settings.remind, 7);
  EXPECT_FALSE(settings.details);
  EXPECT_EQ(settings.ledger, "/var/lib/korvel/pace");
  EXPECT_EQ(StoreSettings().remind, 0);
  EXPECT_TRUE(StoreSettings().details);

  // A fault of one line is reported with its number, counted from 1; a setting missing or left
  // empty is reported without one. The last row's bad byte sits in a remark, so remarks must be
  // UTF-8 too.
  struct Row {
    const char* text;
    const char* error;
  } rows[] = {
      {"users = u\n", "no domain set"},
      {"domain = a\nlayout = mbox\n", "line 2: cannot take \"layout = mbox\""},
      {"domain = a\ncolour = red\n", "line 2: cannot take \"colour = red\""},
      {"domain = a\njust words\n", "line 2: not a setting"},
      {"domain = a\nmail =\n", "a setting without its value"},
      {"domain = a\ntimeout = 0\n", "line 2: cannot take \"timeout = 0\""},
      {"domain = a\ntimeout = 5 min\n", "line 2: cannot take \"timeout = 5 min\""},
      {"domain = a\nremind = 3651\n", "line 2: cannot take \"remind = 3651\""},
      {"domain = a\nremind = -1\n", "line 2: cannot take \"remind = -1\""},
      {"domain = a\ndetails = maybe\n", "line 2: cannot take \"details = maybe\""},
      {"domain = a\nledger =\n", "a setting without its value"},
      // Names go on as UTF-8 (into mail, JSON, command lines).
      {"domain = a\nsent = Envoy\xe9s\n", "line 2: not UTF-8"},
      {"# Envoy\xe9s\ndomain = a\n", "line 1: not UTF-8"},
  };
  for (const Row& row : rows) {
    // Fresh for each row, so that a domain read from an earlier row cannot hide a missing one.
    StoreSettings other;
    EXPECT_FALSE(ParseStoreSettings(row.text, other, error)) << row.text;
    EXPECT_EQ(error, row.error) << row.text;
  }
}

}  // namespace
}  // namespace korvel::tools::maildir
