// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_HOST_SETTINGS_H_
#define KORVEL_TOOLS_MAILHOST_HOST_SETTINGS_H_

// The settings every store of a Unix mail host takes, in its settings
// file of "key = value" lines ("#" a remark, keys without regard to case):
//   domain     the mail domain, the post office's name (PONAME); required
//   secret     the file of the secret the password is checked against
//              (mailhost/secret.h), from the store's directory
//   sent       the Message Log folder: the first of these names, separated
//              by commas, that the mailbox holds; default
//              "Sent, Sent Messages, Sent Items"
//   trash      the Trash folder, likewise; default
//              "Trash, Deleted Items, Deleted Messages"
//              (each age check's folder setting is protocol/checks.h's)
//   postmaster the login that "To: Administrator" and the sender stand
//              for; default "postmaster"; given with "@", it is also the
//              sender's address as it stands
//   deliver    a command that delivers one message (delivery_command.h)
//   timeout    the seconds a command may take (a delivery, the store's
//              own), and IMPORT may wait for another to finish with the
//              ledger, 1 to 86400; default 300
//   remind     the reminder pace (common/pace.h): the days, 0 to 3650,
//              within which a user is not delivered the same kind of
//              warning again; default 0, a warning every run
//   ledger     the pace's ledger, from the store's directory; by default
//              the store's own name for it in the working directory
//              (korvel's, where IMPORT runs, which a service may write;
//              the settings' directory need not be writable)
//   details    "yes" (the default) or "no": whether a user warning tells,
//              after korvel's text, where the space went or how old the
//              old messages are (common/details.h)

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/call.h"

namespace korvel::tools::mailhost {

// The names a folder of an age check's has by default.
std::vector<std::string> DefaultFolderNames(CheckKind check);

struct HostSettings {
  std::string domain;
  std::string secret;
  // The names of each age check's folder, the first a mailbox holds.
  std::map<CheckKind, std::vector<std::string>> folders;
  const std::vector<std::string>& FolderNames(CheckKind check) const;
  std::string postmaster = "postmaster";
  std::vector<std::string> deliver;
  int timeout = 300;
  long long remind = 0;
  std::string ledger;
  bool ledger_given = false;  // the ledger setting was given: from the store's directory
  bool details = true;
};

// Takes a store's own key (in capitals) with its value (trimmed); false
// for a key it does not know or a value it cannot take.
using OwnSetting = std::function<bool(const std::string& key, const std::string& value)>;

// Reads `text` into `settings`, each key not of HostSettings handed to
// `own`. False, with the line and what is wrong in `error`, for a line
// that is not UTF-8 or is no setting, a key neither knows or a value it cannot take, or
// settings without a domain or with an empty value; the settings are then
// as far as they were read.
bool ParseHostSettings(std::string_view text, HostSettings& settings, const OwnSetting& own,
                       std::string& error);

// A list of names separated by commas, each trimmed, the empty left out.
std::vector<std::string> NameList(std::string_view value);

// A decimal uid, gid or count of at most 10 digits, up to 4294967294:
// 4294967295 is chown's "leave it", and nothing above fits the system's
// 32 bits.
bool IdNumber(std::string_view text, long long& value);

// The postmaster's address: the setting as it stands when it is one.
std::string PostmasterAddress(const HostSettings& settings);

// The login "To: Administrator" stands for: an address of the store's
// domain stands for its local part too.
std::string PostmasterLogin(const HostSettings& settings);

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_HOST_SETTINGS_H_
