// SPDX-License-Identifier: MIT
#include "maildir/delivery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "maildir/disk.h"

namespace korvel::tools::maildir {
namespace {

// Delivers a message into a Maildir below a boundary directory, making missing directories on the
// way. The path is walked one component at a time, each opened from the descriptor of the one
// before. A missing Maildir is built under a temporary name and renamed into place; the message is
// likewise written whole in tmp/ and then linked into new/, so a reader of new/ meets no
// half-written file. Helpers report failure through errno or a `problem` text that names the path,
// which is why errno is saved before any cleanup call.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write of 0 bytes sets no errno, so one is set here for the caller's message.
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// A "/" cannot stand in a file name and a ":" begins the flags of a Maildir name, so both are
// replaced by their octal codes: "a:b" becomes "a\072b".
std::string HostName() {
  char host[256] = "localhost";
  gethostname(host, sizeof host - 1);
  host[sizeof host - 1] = '\0';
  std::string safe_host;
  for (const char* c = host; *c; ++c) {
    if (*c == '/')
      safe_host += "\\057";
    else if (*c == ':')
      safe_host += "\\072";
    else
      safe_host += *c;
  }
  return safe_host;
}

// A name for a new message that no other delivery takes: the time to the
// microsecond, the process, a count within it and the host, as the
// Maildir rules have it, with the size for the walks.
std::string UniqueName(std::size_t size) {
  static unsigned deliveries = 0;
  struct timeval now;
  gettimeofday(&now, nullptr);
  // At second 1000, microsecond 5, process 42 on host mail1, the first message of 120 bytes is
  // named "1000.M5P42Q1.mail1,S=120". The count keeps two names of one process apart even within a
  // microsecond.
  return std::to_string(now.tv_sec) + ".M" + std::to_string(now.tv_usec) + "P" +
         std::to_string(getpid()) + "Q" + std::to_string(++deliveries) + "." + HostName() +
         ",S=" + std::to_string(size);
}

// Does nothing and succeeds unless the process runs as root and a uid is given. A negative gid
// becomes -1, which tells fchown to leave the group alone.
bool GiveAway(int fd, Owner owner) {
  if (geteuid() != 0 || owner.uid < 0) return true;
  return fchown(fd, static_cast<uid_t>(owner.uid),
                owner.gid < 0 ? static_cast<gid_t>(-1) : static_cast<gid_t>(owner.gid)) == 0;
}

// Opens the directory `name` of `parent`, making it, owned by `owner`,
// when it is missing.
bool OpenOrMake(int parent, const std::string& name, const std::string& path, Owner owner,
                Descriptor& out, std::string& problem) {
  int error = 0;
  Step step = OpenStep(parent, name, out, error);
  if (step == Step::kMissing) {
    // Another delivery may make the directory between the two opens; EEXIST is therefore no
    // failure, and `made` sees to it that only a directory made here changes its owner.
    bool made = mkdirat(parent, name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
      problem = Reason(path, errno);
      return false;
    }
    step = OpenStep(parent, name, out, error);
    if (step == Step::kOpen && made && !GiveAway(out.fd(), owner)) {
      problem = Reason(path, errno);
      return false;
    }
  }
  if (step != Step::kOpen) {
    problem = StepProblem(step, path, error);
    return false;
  }
  return true;
}

// Makes the Maildir `name` of `parent` whole under a temporary name and
// renames it into place; another delivery's Maildir made meanwhile is
// taken as it is.
bool MakeMaildir(int parent, const std::string& name, const std::string& path, Owner owner,
                 std::string& problem) {
  static unsigned made = 0;
  std::string temporary =
      ".korvel-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(++made);
  if (mkdirat(parent, temporary.c_str(), 0700) != 0) {
    problem = Reason(path, errno);
    return false;
  }
  bool sound = true;
  int error = 0;
  {
    // From here each step runs only while `sound` holds, and `error` keeps the errno of the step
    // that failed.
    Descriptor fresh;
    int ignored = 0;
    sound = OpenStep(parent, temporary, fresh, ignored) == Step::kOpen;
    error = sound ? 0 : ignored;
    for (const char* part : {"tmp", "new", "cur"}) {
      if (sound && mkdirat(fresh.fd(), part, 0700) != 0) sound = false, error = errno;
      Descriptor made_part;
      if (sound && OpenStep(fresh.fd(), part, made_part, ignored) != Step::kOpen) {
        sound = false, error = ignored;
      }
      if (sound && !GiveAway(made_part.fd(), owner)) sound = false, error = errno;
    }
    if (sound && !GiveAway(fresh.fd(), owner)) sound = false, error = errno;
    // The rename comes last, when the parts and owners are in place, and fails with EEXIST rather
    // than replace a Maildir that is already there.
    if (sound &&
        renameat2(parent, temporary.c_str(), parent, name.c_str(), RENAME_NOREPLACE) != 0) {
      error = errno;
      sound = false;
      if (error == EEXIST) error = 0;  // made meanwhile: delivered into as it stands
    }
    // The parts go first, since AT_REMOVEDIR removes only an empty directory.
    if (!sound && fresh.is_open()) {
      for (const char* part : {"tmp", "new", "cur"}) unlinkat(fresh.fd(), part, AT_REMOVEDIR);
    }
  }
  if (!sound) {
    unlinkat(parent, temporary.c_str(), AT_REMOVEDIR);
    // An error of 0 means another delivery's Maildir came first: the temporary one is gone and the
    // caller opens the other.
    if (error != 0) {
      problem = Reason(path, error);
      return false;
    }
  }
  return true;
}

// Removes what killed deliveries left in tmp/: files older than 36 hours.
void RemoveStaleTemporaries(int tmp) {
  Directory dir = ReadDirectory(tmp);
  if (!dir) return;
  const std::time_t stale = std::time(nullptr) - 36 * 3600;
  // Names are gathered first and removed after the reading, so the directory does not change under
  // readdir.
  std::vector<std::string> old;
  while (dirent* entry = readdir(dir.get())) {
    struct stat info;
    if (entry->d_name[0] == '.') continue;
    if (fstatat(tmp, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode) &&
        info.st_mtime < stale) {
      old.emplace_back(entry->d_name);
    }
  }
  for (const std::string& name : old) unlinkat(tmp, name.c_str(), 0);
}

// The user's Maildir, `maildir` below `boundary`, opened by descriptors
// from the boundary down, what is missing of the way made for `owner`:
// a Maildir no message reached yet is made whole, unless its place holds
// another storage of Dovecot's.
bool OpenMaildir(const std::string& boundary, const std::string& maildir, Owner owner,
                 Descriptor& home, std::string& problem) {
  std::string relative;
  if (!RelativeTo(boundary, maildir, relative)) {
    problem = maildir + ": lies outside the store (" + boundary + ")";
    return false;
  }
  Descriptor here(open(boundary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!here.is_open()) {
    problem = Reason(boundary, errno);
    return false;
  }
  std::vector<std::string> parts;
  Components(relative, parts);
  if (parts.empty()) {
    problem = maildir + ": the store itself is no user's Maildir";
    return false;
  }
  std::string path = boundary;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    path += "/" + parts[i];
    Descriptor next;
    if (!OpenOrMake(here.fd(), parts[i], path, owner, next, problem)) return false;
    here = std::move(next);
  }
  const std::string& name = parts.back();
  int error = 0;
  Step step = OpenStep(here.fd(), name, home, error);
  if (step == Step::kMissing) {
    std::string other = OtherStorage(here.fd());
    if (!other.empty()) {
      problem = maildir + ": no Maildir; " + path + " holds Dovecot's " + other + " storage";
      return false;
    }
    if (!MakeMaildir(here.fd(), name, maildir, owner, problem)) return false;
    step = OpenStep(here.fd(), name, home, error);
  }
  if (step != Step::kOpen) {
    problem = StepProblem(step, maildir, error);
    return false;
  }
  return true;
}

// Writes `message` whole into tmp/ under a name of its own, synced and
// given to the Maildir's owner, then links it into new/: a link never
// replaces a message of that name, and the temporary name goes whatever
// happens.
bool PlaceMessage(int tmp, int fresh, const std::string& maildir, const std::string& message,
                  const struct stat& owner, std::string& problem) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string file_name = UniqueName(message.size());
    int fd =
        openat(tmp, file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      problem = Reason(maildir + "/tmp/" + file_name, errno);
      return false;
    }
    bool written = WriteAll(fd, message) && fsync(fd) == 0;
    int error = errno;
    if (written && geteuid() == 0 && fchown(fd, owner.st_uid, owner.st_gid) != 0) {
      written = false, error = errno;
    }
    if (close(fd) != 0 && written) written = false, error = errno;
    if (!written) {
      unlinkat(tmp, file_name.c_str(), 0);
      problem = Reason(maildir + "/tmp/" + file_name, error);
      return false;
    }
    int linked = linkat(tmp, file_name.c_str(), fresh, file_name.c_str(), 0);
    error = errno;
    unlinkat(tmp, file_name.c_str(), 0);
    if (linked == 0) {
      fsync(fresh);
      return true;
    }
    if (error != EEXIST) {
      problem = Reason(maildir + "/new/" + file_name, error);
      return false;
    }
  }
  problem = maildir + ": no unique name for the message";
  return false;
}

}  // namespace

bool DeliverIntoMaildir(const std::string& boundary, const std::string& maildir,
                        const std::string& message, Owner owner, std::string& problem) {
  Descriptor home;
  if (!OpenMaildir(boundary, maildir, owner, home, problem)) return false;
  // From here on through descriptors, never a name again: a Maildir's
  // owner may swap tmp/ or new/ for a link while a delivery runs as root,
  // and a delivery must not follow it. What a Maildir no message reached
  // yet lacks is made whole, as the Maildir itself would be.
  Descriptor tmp, fresh, cur;
  if (!OpenOrMake(home.fd(), "tmp", maildir + "/tmp", owner, tmp, problem) ||
      !OpenOrMake(home.fd(), "new", maildir + "/new", owner, fresh, problem) ||
      !OpenOrMake(home.fd(), "cur", maildir + "/cur", owner, cur, problem)) {
    return false;
  }
  struct stat info;
  if (fstat(home.fd(), &info) != 0) {
    problem = Reason(maildir, errno);
    return false;
  }
  RemoveStaleTemporaries(tmp.fd());
  return PlaceMessage(tmp.fd(), fresh.fd(), maildir, message, info, problem);
}

}  // namespace korvel::tools::maildir
