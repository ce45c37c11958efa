#ifndef KORVEL_TOOLS_MAILDIR_MAILDIR_H_
#define KORVEL_TOOLS_MAILDIR_MAILDIR_H_

// The Maildirs of a store on the disk: finding them, counting their
// messages, delivering into them. A Maildir is a directory holding tmp/,
// new/ and cur/; its folders are directories beside them, ".Sent" in the
// Maildir++ layout, "Sent" in the fs layout. A message is an ordinary file
// of new/ or cur/ whose name does not begin with a dot; its size is the
// name's S= field where it has one, else the file's. A walk reads names
// (and, for ages, the files' modification times), never a message.
//
// Nothing here follows a symbolic link that leads out of the store: each
// walk is given its boundary (the store's root, or the user's home), and a
// link whose target lies outside it is not followed but named as a
// problem. Every problem is a line of text for standard error; what it
// concerns is left as it was.
//
// This room is for Unix stores only and speaks POSIX directly.

#include <ctime>
#include <string>
#include <vector>

namespace korvel::tools {

// `path` with each component that does not exist as named found without
// regard to case (the first such in byte order): korvel passes the data
// path in capitals.
std::string FindWithoutCase(const std::string& path);

// The bytes of the ordinary file at `path`, opened without following a
// link when `no_link`; false with the reason in `problem`.
bool ReadWholeFile(const std::string& path, bool no_link, std::string& bytes, std::string& problem);

struct FolderCount {
  long long messages = 0;
  long long bytes = 0;
  long long old = 0;  // messages modified before the time asked for
};

class MaildirWalk {
 public:
  // `boundary`: a directory no link may lead out of.
  explicit MaildirWalk(const std::string& boundary);

  enum class State { kAbsent, kSound, kBroken };
  // kAbsent when nothing lies at `maildir` (a user who was never
  // delivered to); kBroken, with the problem, for a link out of the store,
  // something that is no directory, or a directory without tmp/, new/ and
  // cur/.
  State Check(const std::string& maildir, std::string& problem) const;

  // Adds the messages of the folder at `folder` (its cur/, then new/):
  // counted as old when `old_before` is given and the file was modified
  // before it. A message that disappears meanwhile (moved to cur/,
  // expunged) is not counted. False on a directory that cannot be read; an
  // entry that is no message is passed over and named in `problems`. A
  // message whose name is outside the Maildir rules (an info part in new/,
  // none in cur/, an S= field that is no number) is counted, by its file
  // where the name tells nothing, and named in `notes`.
  bool Count(const std::string& folder, const std::time_t* old_before, FolderCount& count,
             std::vector<std::string>& problems, std::vector<std::string>& notes) const;

  // The Maildir's folders: the Maildir itself (the INBOX) first, then each
  // directory of the layout (a Maildir++ ".name", or, in the fs layout,
  // any directory but cur, new and tmp, at any depth), sorted by name.
  std::vector<std::string> Folders(const std::string& maildir, bool fs_layout) const;

  // The folder of the first of `names` the Maildir holds, or "".
  std::string FindFolder(const std::string& maildir, const std::vector<std::string>& names,
                         bool fs_layout) const;

 private:
  bool Inside(const std::string& path) const;
  std::string given_;     // as named
  std::string boundary_;  // as the system resolves it
};

// Who a delivered file and a made directory belong to when the program
// runs as root; -1 leaves it as made.
struct Owner {
  long long uid = -1, gid = -1;
};

// Delivers `message` into `maildir` by the Maildir rules: written whole
// into tmp/ under a name unique to this host, process and moment, synced,
// then linked into new/ and removed from tmp/. A Maildir that does not
// exist is made, with its missing parents, owned by `owner`; a delivered
// file belongs to the Maildir's owner. On any failure (a full disk
// included) nothing is left in tmp/ or new/, and `problem` says why.
bool DeliverIntoMaildir(const std::string& maildir, const std::string& message, Owner owner,
                        std::string& problem);

// Runs `command` (a program and its arguments, no shell) with `message`
// on its standard input; delivered when it exits 0.
bool DeliverByCommand(const std::vector<std::string>& command, const std::string& message,
                      std::string& problem);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_MAILDIR_MAILDIR_H_
