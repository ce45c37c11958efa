#ifndef KORVEL_TOOLS_MAILDIR_SETTINGS_H_
#define KORVEL_TOOLS_MAILDIR_SETTINGS_H_

// A Maildir store's settings, korvel-maildir.conf in its root (the data
// path, POPATH): "key = value" lines, "#" a remark.
//   domain     the mail domain, the post office's name (PONAME); required
//   users      the passwd-file (passwd_file.h); default "users" in the root
//   secret     the file of the secret the password is checked against
//              (common/secret.h); default "korvel-maildir.secret" in the root
//   mail       where a user's Maildir lies (mail_location.h); default
//              "%n/Maildir"
//   layout     "maildir++" (folders as .Sent beside cur/) or "fs" (Sent/)
//   sent       the Message Log folder: the first of these names, separated
//              by commas, that the Maildir holds; default
//              "Sent, Sent Messages, Sent Items"
//   trash      the Trash folder, likewise; default
//              "Trash, Deleted Items, Deleted Messages"
//   postmaster the login that "To: Administrator" and the sender stand
//              for; default "postmaster"; given with "@", it is also the
//              sender's address as it stands
//   deliver    a command that delivers one message, read on its standard
//              input, instead of writing it into the Maildir
//              (delivery_command.h)
//   timeout    the seconds a delivery command may take, and IMPORT may
//              wait for another to finish with the ledger, 1 to 86400;
//              default 300
//   remind     the reminder pace (common/pace.h): the days, 0 to 3650,
//              within which a user is not delivered the same kind of
//              warning again; default 0, a warning every run
//   ledger     the pace's ledger; default "korvel-maildir.ledger" in the
//              root
//   details    "yes" (the default) or "no": whether a user warning tells,
//              after korvel's text, where the space went or how old the
//              old messages are (common/details.h)

#include <string>
#include <string_view>
#include <vector>

namespace korvel::tools::maildir {

constexpr std::string_view kStoreSettingsFile = "korvel-maildir.conf";

struct StoreSettings {
  std::string domain;
  std::string users = "users";
  std::string secret = "korvel-maildir.secret";
  std::string mail = "%n/Maildir";
  bool fs_layout = false;
  std::vector<std::string> sent = {"Sent", "Sent Messages", "Sent Items"};
  std::vector<std::string> trash = {"Trash", "Deleted Items", "Deleted Messages"};
  std::string postmaster = "postmaster";
  std::vector<std::string> deliver;
  int timeout = 300;
  long long remind = 0;
  bool details = true;
  std::string ledger = "korvel-maildir.ledger";
};

// False, with the line and what is wrong in `error`, for a line that is
// no setting, a key it does not know or a value it cannot take; the
// settings are then as far as they were read.
bool ParseStoreSettings(std::string_view text, StoreSettings& settings, std::string& error);

// A decimal uid, gid or count of at most 10 digits, up to 4294967294:
// 4294967295 is chown's "leave it", and nothing above fits the system's
// 32 bits.
bool IdNumber(std::string_view text, long long& value);

// The postmaster's address: the setting as it stands when it is one.
std::string PostmasterAddress(const StoreSettings& settings);

// The login "To: Administrator" stands for: an address of the store's
// domain stands for its local part too.
std::string PostmasterLogin(const StoreSettings& settings);

}  // namespace korvel::tools::maildir

#endif  // KORVEL_TOOLS_MAILDIR_SETTINGS_H_
