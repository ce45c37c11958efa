// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILDIR_WALK_H_
#define KORVEL_TOOLS_MAILDIR_WALK_H_

// Counting the messages of a store's Maildirs. A Maildir is a directory
// holding tmp/, new/ and cur/; its folders are directories beside them,
// ".Sent" in the Maildir++ layout, "Sent" in the fs layout. A message is
// an ordinary file of new/ or cur/ whose name does not begin with a dot;
// its size is the name's S= field where it has one, else the file's. A
// walk reads names (and, for ages, the files' modification times), never
// a message; it reaches every directory as disk.h reaches them. Only a
// message file that is a link is looked at through it, when its target
// lies inside the boundary, and then only its size and time are read.
// Every problem is a line of text for the program to say; what it
// concerns is left as it was.

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/figures.h"
#include "maildir/disk.h"

namespace korvel::tools::maildir {

// What a message file's name tells by the Maildir rules: its size, from
// an ",S=<bytes>" field before its info, and whether it keeps the rules:
// in new/ no info part, in cur/ an info part ":2," (or the older ":1,"),
// and an S= field only as a number.
struct MessageName {
  bool sized = false;
  long long size = 0;
  bool by_the_rules = true;
};
MessageName ReadMessageName(std::string_view name, bool in_new);

// A folder of Folders or FindFolder as a mail client shows it: "INBOX"
// for "", a Maildir++ folder without its dot, the modified UTF-7 that
// IMAP servers keep names in read as UTF-8 (system/folder_names.h); a
// name that is no modified UTF-7 (Dovecot's UTF-8 option keeps UTF-8) as
// it stands.
std::string ShownFolder(const std::string& folder, bool fs_layout);

class MaildirWalk {
 public:
  // `boundary`: the directory every Maildir walked lies below.
  explicit MaildirWalk(const std::string& boundary);

  enum class State { kAbsent, kSound, kBroken };
  // Opens the Maildir at `maildir` for the calls below. kAbsent when
  // nothing lies there (a user who was never delivered to, whose home may
  // not be there yet either); kBroken, with the problem, for a path
  // outside the boundary, a link on the way, something that is no
  // directory, a tmp/, new/ or cur/ that is a link or no directory, or,
  // where no Maildir is, a directory beside it holding another storage of
  // Dovecot's (mdbox/, sdbox/). A Maildir without some or all of its three
  // directories is sound: what is missing holds nothing (Dovecot leaves
  // index files alone in a mailbox no message has reached). With
  // kInTheWalk its tmp/, new/ and cur/ are left to CountAll, which sees
  // them in the reading of the Maildir it makes anyway: three calls fewer
  // a mailbox.
  enum class Parts { kNow, kInTheWalk };
  State Check(const std::string& maildir, std::string& problem, Parts parts = Parts::kNow);

  // Adds the messages of the folder `folder` of the Maildir last checked
  // sound ("" for the INBOX, else as Folders or FindFolder give it) to
  // `count`'s messages, bytes and old: its cur/, then new/, counted as old
  // when `old_before` is given and the file was modified before it. A
  // message that disappears meanwhile is not counted. False on a
  // directory that cannot be read or is a link; an entry that is no
  // message is passed over and named in `problems`. A message whose name
  // is outside the Maildir rules is counted, by its file where the name
  // tells nothing, and named in `notes`.
  bool Count(const std::string& folder, const std::time_t* old_before, Figures& count,
             std::vector<std::string>& problems, std::vector<std::string>& notes) const;

  // Adds every message of the Maildir last checked, as Count of each of
  // Folders would, to `count`: each directory read once, each folder
  // opened once. Where Check left the Maildir's parts to it, it checks
  // them first, and a Maildir that fails is counted no further; a folder
  // that cannot be opened is named in `problems`. False where anything
  // could not be counted.
  bool CountAll(bool fs_layout, Figures& count, std::vector<std::string>& problems,
                std::vector<std::string>& notes) const;

  // The Maildir's folders: "" (the INBOX) first, then each directory of
  // the layout (a Maildir++ ".name", or, in the fs layout, any directory
  // but cur, new and tmp, at any depth), sorted by name, as paths from the
  // Maildir. Each directory is read once, whatever links to it; a link is
  // not followed but named in `notes`.
  std::vector<std::string> Folders(bool fs_layout, std::vector<std::string>& notes) const;

  // The folder of the first of `names` (UTF-8, "/" between the levels of
  // a hierarchy) the Maildir holds, or "" with `found` false. A name is
  // matched against each folder's name as ShownFolder reads it, without
  // regard to case; where it is spelt as it stands, or in modified UTF-7,
  // it is opened at once, and the Maildir is read only otherwise.
  std::string FindFolder(const std::vector<std::string>& names, bool fs_layout, bool& found) const;

 private:
  bool Inside(const std::string& path) const;
  // Folders' order, each folder given to `visit` with its open directory;
  // a directory that cannot be opened or read goes to `problems` where it
  // is given, and makes it false. False, with nothing visited, where the
  // Maildir's parts were left to the walk and fail.
  bool EachFolder(bool fs_layout, std::vector<std::string>& notes,
                  std::vector<std::string>* problems,
                  const std::function<void(const std::string&, int)>& visit) const;
  // The open Maildir's own entries, read from its start.
  bool StartMaildir() const;
  // FindFolder's steps: the folder at `path`, opened and kept for Count;
  // the paths of every folder, read once for all the names.
  bool OpenFolder(const std::string& path) const;
  std::vector<std::string> FolderPaths(bool fs_layout) const;
  // Count's steps: the folder open as `folder`; one of its cur/ and new/,
  // open as `dir`; one entry of it.
  bool CountIn(int folder, const std::string& folder_path, const std::time_t* old_before,
               Figures& count, std::vector<std::string>& problems,
               std::vector<std::string>& notes) const;
  bool CountPart(int dir, const std::string& path, bool is_new, const std::time_t* old_before,
                 Figures& count, std::vector<std::string>& problems,
                 std::vector<std::string>& notes) const;
  void CountEntry(int dir, const DirectoryReader::Entry& entry, const std::string& path,
                  bool is_new, const std::time_t* old_before, Figures& count,
                  std::vector<std::string>& problems, std::vector<std::string>& notes) const;
  std::string given_;                  // as named
  std::string boundary_;               // as the system resolves it
  Descriptor base_;                    // the boundary
  int base_error_ = 0;                 // why it could not be opened
  std::string maildir_;                // the Maildir last checked, as named
  Descriptor open_;                    // and open
  bool parts_pending_ = false;         // its tmp/, new/ and cur/ left to CountAll
  mutable bool maildir_read_ = false;  // its offset moved by a reading
  mutable DirectoryReader reader_;
  // The folder FindFolder found last, open until Count reads it.
  mutable Descriptor found_;
  mutable std::string found_path_;
};

}  // namespace korvel::tools::maildir

#endif  // KORVEL_TOOLS_MAILDIR_WALK_H_
