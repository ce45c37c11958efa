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
// Every directory below a boundary (the store's root, or the user's home)
// is reached from the boundary's descriptor one component at a time, and
// no link among them is followed: a Maildir's owner may swap any of them
// for a link while a root program runs, and the program must not follow
// it out of the store. Only a message file that is a link is looked at
// through it, when its target lies inside the boundary, and then only its
// size and time are read. Every problem is a line of text for standard
// error; what it concerns is left as it was.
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

// An open descriptor (a directory, a file, a pipe's end), closed with its
// owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Who may have replaced a file of the store's settings: the file and the
// directory it lies in.
enum class FileRule {
  kSetting,  // writable by its owner alone, the owner this user or root
  kSecret,   // readable by its owner alone, the owner this user or root
};

// Reads the ordinary file at `path` through one descriptor, opened without
// following a link, after checking on that descriptor who may have changed
// it (`rule`) and that the directory it lies in may be written by no one
// but its owner, this user or root (else its owner could replace the file
// between any check and the read). False with the reason in `problem`.
bool ReadOwnFile(const std::string& path, FileRule rule, std::string& bytes, std::string& problem);

struct FolderCount {
  long long messages = 0;
  long long bytes = 0;
  long long old = 0;  // messages modified before the time asked for
};

class MaildirWalk {
 public:
  // `boundary`: the directory every Maildir walked lies below.
  explicit MaildirWalk(const std::string& boundary);

  enum class State { kAbsent, kSound, kBroken };
  // Opens the Maildir at `maildir` for the calls below. kAbsent when
  // nothing lies there (a user who was never delivered to); kBroken, with
  // the problem, for a path outside the boundary, a link on the way,
  // something that is no directory, a directory without tmp/, new/ and
  // cur/, or, where no Maildir is, a directory beside it holding another
  // storage of Dovecot's (mdbox/, sdbox/).
  State Check(const std::string& maildir, std::string& problem);

  // Adds the messages of the folder `folder` of the Maildir last checked
  // sound ("" for the INBOX, else as Folders or FindFolder give it): its
  // cur/, then new/, counted as old when `old_before` is given and the
  // file was modified before it. A message that disappears meanwhile is
  // not counted. False on a directory that cannot be read or is a link;
  // an entry that is no message is passed over and named in `problems`. A
  // message whose name is outside the Maildir rules (an info part in new/,
  // none in cur/, an S= field that is no number) is counted, by its file
  // where the name tells nothing, and named in `notes`.
  bool Count(const std::string& folder, const std::time_t* old_before, FolderCount& count,
             std::vector<std::string>& problems, std::vector<std::string>& notes) const;

  // The Maildir's folders: "" (the INBOX) first, then each directory of
  // the layout (a Maildir++ ".name", or, in the fs layout, any directory
  // but cur, new and tmp, at any depth), sorted by name, as paths from the
  // Maildir. Each directory is read once, whatever links to it; a link is
  // not followed but named in `notes`.
  std::vector<std::string> Folders(bool fs_layout, std::vector<std::string>& notes) const;

  // The folder of the first of `names` the Maildir holds, or "" with
  // `found` false.
  std::string FindFolder(const std::vector<std::string>& names, bool fs_layout, bool& found) const;

 private:
  bool Inside(const std::string& path) const;
  std::string given_;     // as named
  std::string boundary_;  // as the system resolves it
  Descriptor base_;       // the boundary
  std::string maildir_;   // the Maildir last checked, as named
  Descriptor open_;       // and open
};

// Who a delivered file and a made directory belong to when the program
// runs as root; -1 leaves it as made.
struct Owner {
  long long uid = -1, gid = -1;
};

// Delivers `message` into `maildir`, a path below `boundary`, by the
// Maildir rules: written whole into tmp/ under a name unique to this
// host, process and moment, synced, then linked into new/ and removed from
// tmp/. Every directory on the way is reached as a walk reaches it, no
// link followed. A missing directory on the way is made, owned by `owner`;
// a missing Maildir is made whole under a temporary name beside it and
// renamed into place, so that no Maildir is ever left half made. A
// delivered file belongs to the Maildir's owner. Files that have lain in
// tmp/ for more than 36 hours (killed deliveries) are removed first. On
// any failure (a full disk included) nothing is left in tmp/ or new/, and
// `problem` says why.
bool DeliverIntoMaildir(const std::string& boundary, const std::string& maildir,
                        const std::string& message, Owner owner, std::string& problem);

// Runs `command` (a program and its arguments, no shell) in a process
// group of its own with `message` on its standard input; delivered when
// it exits 0 having read the message. Past `seconds` the group is killed
// and the problem is "no answer after N s"; one that exits 0 without
// reading a byte "read nothing".
bool DeliverByCommand(const std::vector<std::string>& command, const std::string& message,
                      int seconds, std::string& problem);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_MAILDIR_MAILDIR_H_
