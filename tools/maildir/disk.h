// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILDIR_DISK_H_
#define KORVEL_TOOLS_MAILDIR_DISK_H_

// Reaching a store's files and directories. Every directory below a
// boundary (the store's root, or the user's home) is reached from the
// boundary's descriptor one component at a time, and no link among them
// is followed: a Maildir's owner may swap any of them for a link while a
// root program runs, and the program must not follow it out of the store.
//
// This room is for Unix stores only and speaks POSIX directly.

#include <dirent.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/files.h"

namespace korvel::tools::maildir {

using system::Descriptor;
using system::Reason;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

// Reads the entries of open directories through one buffer of its own,
// kept for every directory it reads: on Linux getdents64 straight into it,
// on the caller's descriptor (no stream, no copy of the descriptor, none
// of the calls fdopendir makes); elsewhere a readdir stream. One reading
// at a time: a directory is read to its end before the next begins.
class DirectoryReader {
 public:
  struct Entry {
    const char* name;
    unsigned char type;  // DT_DIR, DT_REG, DT_LNK, ... or DT_UNKNOWN
  };
  DirectoryReader();
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // Begins reading `fd`, which stays its owner's, from its start:
  // `rewind` for a descriptor read before.
  bool Start(int fd, bool rewind = false);
  // The next entry but "." and ".."; false at the end, and on a failure,
  // with error() its errno.
  bool Next(Entry& entry);
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::size_t at_ = 0;
  std::size_t got_ = 0;
  Directory stream_;  // where there is no getdents64
};

// A stream over an open directory from its start, which stays open for
// its owner.
Directory ReadDirectory(int fd);
// A stream over an open directory that is its own from now on: one
// descriptor fewer to make and close.
Directory ReadDirectory(Descriptor&& fd);

// The path as the system resolves it, "" when it cannot.
std::string RealPath(const std::string& path);
// `base` and `part` joined by a slash; `base` for an empty part.
std::string Joined(const std::string& base, std::string_view part);
// The directory a relative path lies in, "" for a single component.
std::string Parent(const std::string& relative);

enum class Step { kOpen, kMissing, kLink, kNotDirectory, kFailed };

// Opens the directory `name` of `parent` without following a link.
Step OpenStep(int parent, const std::string& name, Descriptor& out, int& error);

// The components of a relative path, "." and empty ones dropped; false
// for one that climbs ("..").
bool Components(std::string_view relative, std::vector<std::string>& parts);

// Opens `relative` below the open directory `base`, one component at a
// time (on Linux one openat2 that resolves beneath `base` through no link
// does it at once, and the steps are taken only to tell why it failed).
// On anything but kOpen, `at` is the path from `base` where it stopped.
Step OpenBelow(int base, std::string_view relative, Descriptor& out, int& error, std::string& at);

// The path of `maildir` from `boundary`, false when it does not lie below it.
bool RelativeTo(const std::string& boundary, const std::string& maildir, std::string& relative);

// What a step that did not open says of `path`.
std::string StepProblem(Step step, const std::string& path, int error);

// The storage of Dovecot's that lies in `parent` where a Maildir is
// looked for ("mdbox", "sdbox"), or "".
std::string OtherStorage(int parent);

// Whether the open `maildir`'s tmp/, new/ and cur/, where they are there,
// are directories and no links; else the problem. A missing one is an
// empty one: a Maildir no message has reached yet may hold only Dovecot's
// index files.
bool HasSoundParts(int maildir, const std::string& path, std::string& problem);

// What a reading of a Maildir has shown of its tmp/, new/ and cur/: each
// entry's type as the directory tells it.
class MaildirParts {
 public:
  // Takes one entry of the Maildir; true once all three have been seen,
  // where a reading that wants nothing else may stop.
  bool See(std::string_view name, unsigned char type);

  // HasSoundParts of what was seen: a type the directory did not tell is
  // asked of `maildir`, the open Maildir at `path`.
  bool Sound(int maildir, const std::string& path, std::string& problem) const;

 private:
  static constexpr const char* kNames[3] = {"tmp", "new", "cur"};
  unsigned char type_[3] = {0, 0, 0};
  bool seen_[3] = {false, false, false};
};

}  // namespace korvel::tools::maildir

#endif  // KORVEL_TOOLS_MAILDIR_DISK_H_
