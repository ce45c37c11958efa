// SPDX-License-Identifier: MIT
#include "maildir/mail_location.h"

#include <gtest/gtest.h>

namespace korvel::tools::maildir {
namespace {

TEST(MailLocation, PlacesTheMaildirAndItsBoundaryByTheMailSetting) {
  // One user serves most rows; the login carries the domain and the name does not, so %u and %n
  // give different paths.
  User user;
  user.login = "tam@example.org";
  user.name = "tam";
  user.home = "/home/tam";
  User homeless = user;
  homeless.home = "";
  struct Row {
    const char* mail;
    // A reference, so both users must outlive the table.
    const User& user;
    const char* boundary;
    const char* maildir;
  } rows[] = {
      {"%n/Maildir", user, "/srv/mail", "/srv/mail/tam/Maildir"},
      {"%d/%n", user, "/srv/mail", "/srv/mail/example.org/tam"},
      {"/var/vmail/%u", user, "/srv/mail", "/var/vmail/tam@example.org"},
      // In the home, the home is the boundary; without one, the root stays
      // it and the Maildir lies outside it.
      {"%h/Maildir", user, "/home/tam", "/home/tam/Maildir"},
      {"%h/Maildir", homeless, "/srv/mail", "/Maildir"},
      {"%n%%/%x", user, "/srv/mail", "/srv/mail/tam%/%x"},
  };
  for (const Row& row : rows) {
    StoreSettings settings;
    settings.domain = "example.org";
    settings.mail = row.mail;
    // The root is a fixed text here and need not exist: the result is worked out from strings
    // alone.
    MailLocation where = LocateMail(settings, "/srv/mail", row.user);
    // The setting is printed on a failure, since the loop's line would not tell which row it was.
    EXPECT_EQ(where.boundary, row.boundary) << row.mail;
    EXPECT_EQ(where.maildir, row.maildir) << row.mail;
  }
  // A relative path goes below the root, an absolute one is kept.
  EXPECT_EQ(FromRoot("/srv/mail", "users"), "/srv/mail/users");
  EXPECT_EQ(FromRoot("/srv/mail", "/etc/dovecot/users"), "/etc/dovecot/users");
}

}  // namespace
}  // namespace korvel::tools::maildir
