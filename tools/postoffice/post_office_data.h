#ifndef KORVEL_TOOLS_POST_OFFICE_DATA_H_
#define KORVEL_TOOLS_POST_OFFICE_DATA_H_

// What the stand-ins for the post office's programs (CHKSTAT, EXPORT,
// IMPORT) share: the post office they work on, kept as one text file,
// POSTOFF.DAT, in the data path that every command names:
//
//   ; a remark
//   PONAME=MAIN
//   PASSWORD=EXAMPLE
//   USER=name|bytes not shared|bytes shared|message log ages|trash ages
//
// The ages are the ages in days of the messages in that folder, separated
// by commas. Names and passwords compare without regard to case, as cc:Mail
// compares them.

#include <optional>
#include <string>
#include <vector>

namespace korvel::tools {

struct Mailbox {
  std::string name;
  long long not_shared = 0;
  long long shared = 0;
  std::vector<int> message_log_ages;
  std::vector<int> trash_ages;
};

struct PostOffice {
  std::string name;
  std::string password;
  std::string data_path;  // as a POSIX path
  std::vector<Mailbox> mailboxes;
};

// Every command starts "PROGRAM name password path ...". Loads the post
// office of `path` (backslashes taken as slashes) and checks its name and
// password. On failure writes the program's complaint to standard output
// (where a listing goes) and returns nothing. The store is read once, in
// time linear in its size; without `with_mailboxes` (IMPORT) only as far
// as its PONAME and PASSWORD lines, which stand before the USER lines, so
// that a delivery costs the same in a post office of any size.
std::optional<PostOffice> OpenPostOffice(const std::string& program, int argc, char** argv,
                                         bool with_mailboxes = true);

// Appends `bytes` to the file of `path` (created when missing) in one
// write at its end, as the system places it: two writers never write over
// each other. Never through a link, nor to anything but an ordinary file.
bool AppendWhole(const std::string& path, const std::string& bytes);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_POST_OFFICE_DATA_H_
