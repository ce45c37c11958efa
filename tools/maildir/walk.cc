// SPDX-License-Identifier: MIT
#include "maildir/walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <set>
#include <utility>

#include "system/folder_names.h"

namespace korvel::tools::maildir {

// Finds a Maildir below a fixed boundary, lists its folders and adds up message counts, sizes and
// ages. A call to Check comes first and leaves the Maildir open in open_; the counting and
// searching calls then work from that descriptor until the next Check replaces it. Count opens one
// folder, CountAll goes through EachFolder, and both meet in CountIn, which sends cur/ and new/
// through CountPart to CountEntry. FindFolder keeps the folder it opened so that a following Count
// need not open it again. All directory readings share reader_, so one must end before the next
// begins.
MessageName ReadMessageName(std::string_view name, bool in_new) {
  MessageName told;
  std::size_t info = name.find(':');
  std::size_t field = name.find(",S=");
  // The size, as ",S=<bytes>" before the info.
  if (field != std::string_view::npos && field < info) {
    std::size_t at = field + 3;
    long long size = 0;
    bool number = at < name.size() && name[at] >= '0' && name[at] <= '9';
    for (; number && at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at) {
      // Up to this limit, ten times the size plus a digit of 9 still fits in a long long. A longer
      // number ends the loop and the name counts as unsized.
      if (size > (LLONG_MAX - 9) / 10) number = false;
      if (number) size = size * 10 + (name[at] - '0');
    }
    // The digits must run up to a comma, a colon or the end: ",S=12x" gives no size, and having
    // the field without a usable number also puts the name outside the rules.
    if (number && (at == name.size() || name[at] == ',' || name[at] == ':')) {
      told.sized = true;
      told.size = size;
    }
  }
  std::string_view flags = info == std::string_view::npos ? "" : name.substr(info, 3);
  told.by_the_rules =
      (in_new ? info == std::string_view::npos : flags == ":2," || flags == ":1,") &&
      (told.sized || field == std::string_view::npos);
  return told;
}

// The members are initialised in the order the class declares them, so base_error_ takes errno
// right after the open. Putting another member that makes system calls between base_ and
// base_error_ could lose the reason.
MaildirWalk::MaildirWalk(const std::string& boundary)
    : given_(boundary),
      boundary_(RealPath(boundary)),
      base_(open(boundary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      base_error_(base_.is_open() ? 0 : errno) {}

bool MaildirWalk::Inside(const std::string& path) const {
  std::string real = RealPath(path);
  if (real.empty() || boundary_.empty()) return false;
  // The prefix alone is not enough: with the boundary "/srv/mail", "/srv/mailbox" matches its
  // first 9 characters, but the next one is "b", not "/". The root is taken apart because it
  // already ends in the slash.
  return real == boundary_ || (real.compare(0, boundary_.size(), boundary_) == 0 &&
                               (boundary_ == "/" || real[boundary_.size()] == '/'));
}

MaildirWalk::State MaildirWalk::Check(const std::string& maildir, std::string& problem,
                                      Parts parts) {
  // Everything kept from the last Maildir is dropped before the first return, so after a Check
  // that is not sound, Count and CountAll report a closed descriptor instead of counting the
  // previous user's mail.
  open_ = Descriptor();
  found_ = Descriptor();
  maildir_ = maildir;
  maildir_read_ = false;
  parts_pending_ = false;
  std::string relative;
  if (!RelativeTo(given_, maildir, relative)) {
    problem = maildir + ": lies outside the store (" + given_ + ")";
    return State::kBroken;
  }
  if (!base_.is_open()) {
    // A home not made yet holds no mail.
    if (base_error_ == ENOENT) return State::kAbsent;
    problem = Reason(given_, base_error_);
    return State::kBroken;
  }
  int error = 0;
  std::string at;
  Descriptor found;
  switch (OpenBelow(base_.fd(), relative, found, error, at)) {
    case Step::kOpen:
      break;
    case Step::kMissing: {
      // Absent, unless another storage lies where the Maildir would.
      Descriptor parent;
      std::string ignored;
      // Only a parent that opens can show another storage; when it does not open either, the
      // Maildir is simply absent.
      if (OpenBelow(base_.fd(), Parent(relative), parent, error, ignored) == Step::kOpen) {
        std::string other = OtherStorage(parent.fd());
        if (!other.empty()) {
          problem = maildir + ": no Maildir; " + Joined(given_, Parent(relative)) +
                    " holds Dovecot's " + other + " storage, which these programs do not read";
          return State::kBroken;
        }
      }
      return State::kAbsent;
    }
    case Step::kLink:
      problem = Joined(given_, at) + ": a link, not followed (it may lead out of the store)";
      return State::kBroken;
    case Step::kNotDirectory:
      problem = Joined(given_, at) + ": not a directory";
      return State::kBroken;
    case Step::kFailed:
      problem = Reason(Joined(given_, at), error);
      return State::kBroken;
  }
  open_ = std::move(found);
  if (parts == Parts::kInTheWalk) {
    // The flag makes EachFolder check the parts before its first visit. Count does not look at it,
    // but refuses a cur/ or new/ that is a link when it opens them.
    parts_pending_ = true;
    return State::kSound;
  }
  // Each part asked alone: a cost that does not grow with what else the
  // Maildir holds.
  if (!HasSoundParts(open_.fd(), maildir, problem)) {
    // Closed again, so that a Maildir reported as broken cannot be counted by a later call.
    open_ = Descriptor();
    return State::kBroken;
  }
  return State::kSound;
}

bool MaildirWalk::Count(const std::string& folder, const std::time_t* old_before, Figures& count,
                        std::vector<std::string>& problems, std::vector<std::string>& notes) const {
  Descriptor here;
  int error = 0;
  std::string at;
  std::string folder_path = Joined(maildir_, folder);
  if (!open_.is_open()) {
    problems.push_back(Reason(folder_path, EBADF));
    return false;
  }
  // The folder FindFolder found is open already.
  Step step = folder == found_path_ && found_.is_open()
                  ? (here = std::move(found_), Step::kOpen)
                  : OpenBelow(open_.fd(), folder, here, error, at);
  // A folder that is not there adds nothing and is no failure.
  if (step == Step::kMissing) return true;
  if (step != Step::kOpen) {
    problems.push_back(StepProblem(step, Joined(maildir_, at), error));
    return false;
  }
  return CountIn(here.fd(), folder_path, old_before, count, problems, notes);
}

// A missing part is passed over, while one that cannot be opened or read ends the folder. What was
// added to `count` before that stays in it, so on false the figures are partial.
bool MaildirWalk::CountIn(int folder, const std::string& folder_path, const std::time_t* old_before,
                          Figures& count, std::vector<std::string>& problems,
                          std::vector<std::string>& notes) const {
  // As cur/ is read before new/, a message that a mail client moves from new/ to cur/ between the
  // two readings is not counted twice.
  for (const char* part : {"cur", "new"}) {
    std::string path = folder_path + "/" + part;
    Descriptor part_fd;
    int error = 0;
    Step step = OpenStep(folder, part, part_fd, error);
    if (step == Step::kMissing) continue;
    if (step != Step::kOpen) {
      problems.push_back(StepProblem(step, path, error));
      return false;
    }
    if (!CountPart(part_fd.fd(), path, part[0] == 'n', old_before, count, problems, notes)) {
      return false;
    }
  }
  return true;
}

bool MaildirWalk::CountPart(int dir, const std::string& path, bool is_new,
                            const std::time_t* old_before, Figures& count,
                            std::vector<std::string>& problems,
                            std::vector<std::string>& notes) const {
  DirectoryReader::Entry entry;
  reader_.Start(dir);
  while (reader_.Next(entry)) {
    if (entry.name[0] == '.') continue;  // hidden files by the Maildir rules
    CountEntry(dir, entry, path, is_new, old_before, count, problems, notes);
  }
  // Next ends the loop at the end of the directory and on a failure alike; only the error tells a
  // whole reading from one cut short.
  if (reader_.error() != 0) {
    problems.push_back(Reason(path, reader_.error()));
    return false;
  }
  return true;
}

// Settles first what the entry is, then asks the file system for size and time only if the name
// and the caller's wishes require it. A sized name with no ages asked, in a directory that tells
// types, costs no system call.
void MaildirWalk::CountEntry(int dir, const DirectoryReader::Entry& entry, const std::string& path,
                             bool is_new, const std::time_t* old_before, Figures& count,
                             std::vector<std::string>& problems,
                             std::vector<std::string>& notes) const {
  const char* name = entry.name;
  unsigned char type = entry.type;
  struct stat info;
  bool have_info = false;
  auto look = [&](int flags) {
    have_info = fstatat(dir, name, &info, flags) == 0;
    return have_info;
  };
  if (type == DT_UNKNOWN) {
    if (!look(AT_SYMLINK_NOFOLLOW)) return;
    // DT_DIR stands here for whatever is neither a file nor a link, since all of it ends in the
    // same "not a message file" below.
    type = S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_DIR;
  }
  if (type == DT_LNK) {
    // The target's place is checked before the link is followed, so nothing outside the boundary
    // has its size or time read.
    if (!Inside(path + "/" + name)) {
      problems.push_back(path + "/" + name + ": a link that leaves the store, not counted");
      return;
    }
    // This fills `info` from the target and sets have_info, which keeps the look further down from
    // replacing it with the size and time of the link itself.
    if (!look(0)) return;
    type = S_ISREG(info.st_mode) ? DT_REG : DT_DIR;
    have_info = true;
  }
  if (type != DT_REG) {
    problems.push_back(path + "/" + name + ": not a message file, not counted");
    return;
  }
  MessageName told = ReadMessageName(name, is_new);
  if (!told.by_the_rules) {
    notes.push_back(path + "/" + name + ": a name outside the Maildir rules, counted");
  }
  if ((!told.sized || old_before != nullptr) && !have_info && !look(AT_SYMLINK_NOFOLLOW)) {
    return;  // gone since the directory was read
  }
  // `info` is read only when the name gives no size or ages were asked for, the same cases in
  // which it was filled above.
  long long size = told.sized ? told.size : static_cast<long long>(info.st_size);
  ++count.messages;
  count.bytes = SaturatingSum(count.bytes, size);
  // A file modified exactly at `old_before` is not old.
  if (old_before != nullptr && info.st_mtime < *old_before) {
    ++count.old;
    count.old_bytes = SaturatingSum(count.old_bytes, size);
    long long when = static_cast<long long>(info.st_mtime);
    // Zero means that no old message has been seen yet, so the first one always sets the value.
    if (count.oldest == 0 || when < count.oldest) count.oldest = when;
  }
}

std::vector<std::string> MaildirWalk::Folders(bool fs_layout,
                                              std::vector<std::string>& notes) const {
  std::vector<std::string> folders;
  // Without an open Maildir the INBOX is still listed, alone.
  if (!open_.is_open()) return {""};
  EachFolder(fs_layout, notes, nullptr,
             [&](const std::string& path, int) { folders.push_back(path); });
  return folders;
}

bool MaildirWalk::CountAll(bool fs_layout, Figures& count, std::vector<std::string>& problems,
                           std::vector<std::string>& notes) const {
  if (!open_.is_open()) {
    problems.push_back(Reason(maildir_, EBADF));
    return false;
  }
  bool sound = true;
  bool walked = EachFolder(fs_layout, notes, &problems, [&](const std::string& path, int fd) {
    // CountIn stands before `&& sound` so that it runs for every folder; the other way round, the
    // first failure would leave all later folders uncounted.
    sound = CountIn(fd, Joined(maildir_, path), nullptr, count, problems, notes) && sound;
  });
  return walked && sound;
}

bool MaildirWalk::StartMaildir() const {
  // Reading moves the offset of open_, which stays open between calls. The first reading after
  // Check needs no rewind; each later one does, or it would go on where the last one stopped.
  bool rewind = maildir_read_;
  maildir_read_ = true;
  return reader_.Start(open_.fd(), rewind);
}

// Goes level by level, so "A" and "B" are visited before "A/x". Each directory is read to its end,
// then its candidates are sorted, opened and visited; in the fs layout they form the next level,
// while Maildir++ stops after the first.
bool MaildirWalk::EachFolder(bool fs_layout, std::vector<std::string>& notes,
                             std::vector<std::string>* problems,
                             const std::function<void(const std::string&, int)>& visit) const {
  // Each directory once, by its device and inode: a tree holding itself
  // (a bind mount, a file system's loop) is read no deeper.
  std::set<std::pair<dev_t, ino_t>> seen;
  struct stat info;
  // The Maildir itself is entered first, so a folder that is the same directory mounted again is
  // not visited as a second INBOX.
  if (fstat(open_.fd(), &info) == 0) seen.insert({info.st_dev, info.st_ino});
  struct Pending {
    std::string path;
    Descriptor handle;
  };
  // The Maildir's own tmp/, new/ and cur/, as its reading shows them,
  // where Check left them to the walk.
  const bool check_parts = parts_pending_;
  MaildirParts parts;
  bool whole = true;

  std::vector<Pending> pending;
  // The first entry carries no descriptor, because the Maildir's own stays with open_ for later
  // calls.
  pending.push_back({"", Descriptor()});
  // The Maildir is depth 0 and its folders are visited from there, so folders down to 16 levels
  // are visited and none below.
  for (std::size_t depth = 0; !pending.empty() && depth < 16; ++depth) {
    std::vector<Pending> deeper;
    for (const Pending& parent : pending) {
      const bool top = depth == 0;
      const int parent_fd = top ? open_.fd() : parent.handle.fd();
      if (parent_fd < 0) continue;
      // The names that may be folders, gathered before any is opened: the
      // reader reads one directory at a time.
      std::vector<std::string> candidates;
      DirectoryReader::Entry entry;
      if (top ? StartMaildir() : reader_.Start(parent_fd)) {
        while (reader_.Next(entry)) {
          const std::string_view name = entry.name;
          // This must precede the filter, which drops tmp, new and cur in both layouts.
          if (top && check_parts) parts.See(name, entry.type);
          if (fs_layout ? (name[0] == '.' || name == "cur" || name == "new" || name == "tmp")
                        : name[0] != '.') {
            continue;
          }
          unsigned char type = entry.type;
          if (type == DT_UNKNOWN) {
            // A file system that does not tell types: asked as the open below would.
            if (fstatat(parent_fd, entry.name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
          }
          if (type == DT_LNK) {
            std::string path =
                parent.path.empty() ? std::string(name) : parent.path + "/" + entry.name;
            notes.push_back(Joined(maildir_, path) + ": a link, not followed");
            continue;
          }
          if (type == DT_DIR) candidates.emplace_back(name);
        }
      }
      if (reader_.error() != 0 && problems != nullptr) {
        problems->push_back(Reason(Joined(maildir_, parent.path), reader_.error()));
        whole = false;
      }
      if (top) {
        std::string problem;
        // The parts can be judged only once the whole Maildir has been read, and must be before
        // the INBOX is visited, so that a failing Maildir adds nothing to the figures.
        if (check_parts && !parts.Sound(open_.fd(), maildir_, problem)) {
          if (problems != nullptr) problems->push_back(problem);
          return false;
        }
        visit("", open_.fd());
      }
      std::sort(candidates.begin(), candidates.end());
      for (const std::string& name : candidates) {
        std::string path = parent.path.empty() ? name : parent.path + "/" + name;
        Descriptor handle;
        int error = 0;
        // The entry may have changed since it was listed: one that is now a link is noted, one
        // that is gone or no longer a directory is passed over silently.
        Step step = OpenStep(parent_fd, name, handle, error);
        if (step == Step::kLink) {
          notes.push_back(Joined(maildir_, path) + ": a link, not followed");
          continue;
        }
        if (step == Step::kFailed && problems != nullptr) {
          problems->push_back(Reason(Joined(maildir_, path), error));
          whole = false;
        }
        if (step != Step::kOpen || fstat(handle.fd(), &info) != 0 ||
            !seen.insert({info.st_dev, info.st_ino}).second) {
          continue;
        }
        // A directory without cur/ and new/ (a parent of folders) counts
        // nothing: Count passes over what is missing.
        visit(path, handle.fd());
        if (fs_layout) deeper.push_back({std::move(path), std::move(handle)});
      }
    }
    pending = std::move(deeper);
  }
  return whole;
}

std::string ShownFolder(const std::string& folder, bool fs_layout) {
  if (folder.empty()) return "INBOX";
  const std::string name = !fs_layout && folder[0] == '.' ? folder.substr(1) : folder;
  std::string text;
  // ".Entw&APw-rfe" is shown as "Entwürfe"; a name that does not decode is shown unchanged.
  return system::FromModifiedUtf7(name, text) ? text : name;
}

// found_ and found_path_ change together and only on success, so the path always names the folder
// that was opened last.
bool MaildirWalk::OpenFolder(const std::string& path) const {
  Descriptor handle;
  int error = 0;
  std::string at;
  if (OpenBelow(open_.fd(), path, handle, error, at) != Step::kOpen) return false;
  found_ = std::move(handle);
  found_path_ = path;
  return true;
}

std::vector<std::string> MaildirWalk::FolderPaths(bool fs_layout) const {
  std::vector<std::string> notes;
  if (fs_layout) return Folders(true, notes);
  // A Maildir++ folder is a name of the Maildir's own: its names are enough.
  std::vector<std::string> paths;
  DirectoryReader::Entry entry;
  if (!StartMaildir()) return paths;
  while (reader_.Next(entry)) {
    const std::string_view name = entry.name;
    // Names are taken without asking their type, so a link or a plain file may be among them;
    // OpenFolder turns these down if one matches.
    if (name.size() > 1 && name[0] == '.') paths.emplace_back(name);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string MaildirWalk::FindFolder(const std::vector<std::string>& names, bool fs_layout,
                                    bool& found) const {
  found = false;
  if (!open_.is_open()) return "";
  // The path of a name on the disk: a Maildir++ folder is ".name", the
  // levels of a hierarchy joined by dots.
  auto path_of = [&](const std::string& name) {
    if (fs_layout) return name;
    // "Work/Sent" becomes ".Work.Sent" here and stays "Work/Sent" in the fs layout.
    std::string path = ".";
    for (char c : name) path += c == '/' ? '.' : c;
    return path;
  };
  std::optional<std::vector<std::string>> paths;
  // Every spelling of one name is tried before the next name: for "Sent, Sent Messages", a Maildir
  // with ".sent" and ".Sent Messages" gives ".sent".
  for (const std::string& name : names) {
    std::string encoded;
    if (OpenFolder(path_of(name)) || (system::ToModifiedUtf7(name, encoded) && encoded != name &&
                                      OpenFolder(path_of(encoded)))) {
      found = true;
      return found_path_;
    }
    if (!paths) paths = FolderPaths(fs_layout);
    // The leading dot is cut because ShownFolder cuts it too: "Work/Sent" is compared as
    // "work.sent" with what ".Work.Sent" shows.
    const std::string wanted = system::SmallLetters(path_of(name).substr(fs_layout ? 0 : 1));
    for (const std::string& path : *paths) {
      // A match that does not open is passed over and the search goes on, so `found` is true only
      // with an open folder ready for Count.
      if (system::SmallLetters(ShownFolder(path, fs_layout)) == wanted && OpenFolder(path)) {
        found = true;
        return path;
      }
    }
  }
  return "";
}

}  // namespace korvel::tools::maildir
