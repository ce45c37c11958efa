#ifndef KORVEL_TOOLS_MAILDIR_STORE_H_
#define KORVEL_TOOLS_MAILDIR_STORE_H_

// A Maildir store as korvel's post-office programs see it: a root (the
// data path, POPATH), a settings file in it, korvel-maildir.conf, and the
// mail host's user directory, a passwd-file as Dovecot reads it. What is
// here reads text and never opens a file; open_store.h opens them.
//
// korvel-maildir.conf, "key = value" lines, "#" a remark:
//   domain     the mail domain, the post office's name (PONAME); required
//   users      the passwd-file; default "users" in the root
//   secret     the file of the secret the password is checked against
//              (secret.h); default "korvel-maildir.secret" in the root
//   mail       where a user's Maildir lies: %n the login without its
//              domain, %u the login as the passwd-file gives it, %d the
//              domain, %h the user's home; relative to the root unless it
//              begins with "/" or %h; default "%n/Maildir"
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
//              input, instead of writing it into the Maildir: its words
//              split at blanks and tabs, %u %n %d in a word replaced and
//              %% a "%", run without a shell (say
//              "/usr/lib/dovecot/dovecot-lda -d %u")
//   timeout    the seconds a delivery command may take, 1 to 86400;
//              default 300

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::tools {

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
};

// `text` split at blanks and tabs.
std::vector<std::string> SplitWords(std::string_view text);

// False, with the line and what is wrong in `error`, for a line that is
// no setting, a key it does not know or a value it cannot take; the
// settings are then as far as they were read.
bool ParseStoreSettings(std::string_view text, StoreSettings& settings, std::string& error);

struct User {
  std::string login;             // as the passwd-file gives it, "name" or "name@domain"
  std::string name;              // the login without its domain
  std::string full_name;         // the gecos field up to its first comma, trimmed, in UTF-8;
                                 // "" where it is no UTF-8
  long long uid = -1, gid = -1;  // -1: not given
  std::string home;
  std::string listed;  // the name the listings give it, in code page 437
};

// The users of `domain` (compared without regard to case; a login without
// a domain belongs to every domain) in the order of the file. Lines
// beginning with "#" and empty lines are skipped; a line without a login,
// with a login already given, with a uid or gid that is no number (or past
// 4294967294), or with a login that no listing could carry (a control
// character, "Subtotal" or "Mailbox Name", a character code page 437
// lacks, a blank at either end) is left out and described in `problems`.
std::vector<User> ParseUserDirectory(std::string_view text, std::string_view domain,
                                     std::vector<std::string>& problems);

// Gives each user the name it is listed under: its full name, in code page
// 437, when it has one that korvel can carry back whole and tell apart
// from every other, that is one of at most 50 characters, all of the code
// page and none a control character, that holds neither "Subtotal" nor
// "Mailbox Name" (the words that end a listing's rows and begin them),
// whose first 20 characters (the listing's column, trimmed) no other
// user's full name or login shares, without regard to case; else its
// login in code page 437. Users whose logins so listed share the first 20
// characters are removed (korvel could tell neither by its row), each
// described in `problems`.
void AssignListedNames(std::vector<User>& users, std::vector<std::string>* problems = nullptr);

enum class Found { kOne, kNone, kSeveral };

// The user a message's "To: " name stands for (code page 437, blanks
// around it ignored): the one listed under it, else the one whose login or
// login without domain it is, else the one whose full name it is, each
// without regard to case; "Administrator" is the postmaster. `index` is
// the user's place in `users` when kOne.
Found FindRecipient(const std::vector<User>& users, std::string_view name,
                    const std::string& postmaster, std::size_t& index);

// FindRecipient's answer over the passwd-file `directory` as
// ParseUserDirectory and AssignListedNames read it, the user found given
// whole, without holding every user: only those whose name, login or full
// name could match, and those sharing the listing's columns with them, are
// read into users. A delivery so costs one pass over the text, however
// many users the directory holds.
Found FindRecipientIn(std::string_view directory, std::string_view domain, std::string_view name,
                      const std::string& postmaster, User& user);

// `pattern` with each "%" and letter of `values` replaced by its value and
// "%%" by "%"; a "%" and any other character stay as they are.
std::string Expand(std::string_view pattern,
                   std::initializer_list<std::pair<char, std::string_view>> values);

// Where `user`'s Maildir lies, by the `mail` setting, as a path from the
// root when it is relative.
std::string MailDirectoryOf(const StoreSettings& settings, const User& user);

// Whether `text` is UTF-8: shortest forms only, no surrogate, nothing
// past U+10FFFF.
bool IsUtf8(std::string_view text);

// UTF-8 text in code page 437: false when a character is missing from it
// (then '?') or the text is no UTF-8 (each byte that is none a '?').
bool Utf8ToCp437(std::string_view text, std::string& bytes);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_MAILDIR_STORE_H_
