// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_IMAP_SETTINGS_H_
#define KORVEL_TOOLS_IMAP_SETTINGS_H_

// An IMAP store's settings, korvel-imap.conf in the directory POPATH
// names: those of every mail host's store (mailhost/host_settings.h; the
// secret by default "korvel-imap.secret" there, the ledger
// "korvel-imap.ledger" in the working directory), and
//   server       the server: imaps://HOST[:PORT], or imap://HOST[:PORT],
//                which must then offer STARTTLS unless HOST is a loopback
//                address; required
//   admin        the login of the server's administrator (Cyrus) or of a
//                master user (Dovecot) that may act as every user;
//                required
//   password     the file of its password, one line, the store's own,
//                readable by its owner alone; default "korvel-imap.password"
//   ca           a file of the certificates the server's is checked by
//   as_user      how a session as a user is had: "authzid" (SASL PLAIN
//                with the user as the authorisation identity; Cyrus,
//                Dovecot), "master" (Dovecot's user*admin login, with
//                `master_separator`), or "none" (the administrator's
//                session is the one user's: a single user's test);
//                default "authzid"
//   master_separator   default "*"
//   users        where the users come from: "list" (the administrator's
//                LIST of the users' hierarchy, Cyrus's user/NAME), a
//                passwd-file ("passwd FILE"), or a command whose output is
//                one login a line ("command WORDS", as `deliver` takes
//                its words: `doveadm user *` where doveadm stands beside
//                the server); default "list"
//   names        a passwd-file whose gecos gives the users' full names
//                (with users = list or command)
//   age          what makes a message old: "date", the day it arrived
//                (INTERNALDATE); "saved", the day it was saved there
//                (SAVEDATE, RFC 8514: Dovecot's autoexpunge); "sent", its
//                Date: header (Cyrus's cyr_expire); default "date"
//   lmtp         the LMTP server IMPORT delivers through: a UNIX socket's
//                path or HOST:PORT; without it (or with deliver =) warnings
//                are appended to the INBOX as the user
//   connections  the sessions asked at once, 1 to 64; default 4
// The administrator's password is read with the secret's rules
// (system/files.h) and never written anywhere.

#include <string>
#include <string_view>
#include <vector>

#include "mailhost/host_settings.h"

namespace korvel::tools::imap {

constexpr std::string_view kStoreSettingsFile = "korvel-imap.conf";

enum class AsUser { kAuthzid, kMaster, kNone };
enum class UserSource { kList, kPasswd, kCommand };
enum class Age { kDate, kSaved, kSent };

struct StoreSettings : mailhost::HostSettings {
  StoreSettings() {
    secret = "korvel-imap.secret";
    ledger = "korvel-imap.ledger";
  }
  std::string server;
  std::string admin;
  std::string password = "korvel-imap.password";
  std::string ca;
  AsUser as_user = AsUser::kAuthzid;
  std::string master_separator = "*";
  UserSource users = UserSource::kList;
  std::string users_file;                  // users = passwd FILE
  std::vector<std::string> users_command;  // users = command WORDS
  std::string names;
  Age age = Age::kDate;
  std::string lmtp;
  int connections = 4;
};

// False, with the line and what is wrong in `error`, for a line that is
// no setting, a key it does not know or a value it cannot take, or
// settings without a server or an administrator.
bool ParseStoreSettings(std::string_view text, StoreSettings& settings, std::string& error);

// Why `url` is no server these programs reach: "" when it is
// imaps://HOST[:PORT] or imap://HOST[:PORT] (a path or query refused).
std::string ServerUrlProblem(const std::string& url);

// Whether the server's host is a loopback address (127.0.0.0/8, ::1,
// localhost), where imap:// needs no STARTTLS.
bool LoopbackServer(const std::string& url);

}  // namespace korvel::tools::imap

#endif  // KORVEL_TOOLS_IMAP_SETTINGS_H_
