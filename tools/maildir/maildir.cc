/*
 * Counts and lists the mail in Maildirs, delivers messages into them or through a command, and
 * reads files whose owner and mode it has checked first. A walk starts when MaildirWalk's
 * constructor opens the boundary. Check then opens one Maildir below it and keeps it in `open_`,
 * and Count, Folders and FindFolder work from that descriptor, so they need a Check that gave
 * kSound. A delivery takes its own way down from the boundary and uses nothing of a walk. Both go
 * from directory to directory through OpenStep and put their failures into words for the caller.
 */
#include "maildir/maildir.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "common/listing.h"
#include "platform/dos_names.h"

namespace korvel::tools {
namespace {

std::string Reason(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

// These flags keep links out only while openat is given a single component, as O_NOFOLLOW looks at
// the last one alone. O_CLOEXEC keeps the descriptors from the command DeliverByCommand runs.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

// A stream over an open directory, which stays open for its owner.
Directory ReadDirectory(int fd) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  // A stream closes its descriptor when it is closed, so it is given the copy; the copy must be
  // closed by hand when no stream came of it.
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) close(copy);
  return Directory(dir);
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  // Inside reads the empty answer as lying outside, so a link that leads nowhere is reported and
  // not counted.
  if (real == nullptr) return "";
  std::string result(real);
  std::free(real);
  return result;
}

std::string Joined(const std::string& base, std::string_view part) {
  if (part.empty()) return base;
  return base + "/" + std::string(part);
}

enum class Step { kOpen, kMissing, kLink, kNotDirectory, kFailed };

// Opens the directory `name` of `parent` without following a link.
Step OpenStep(int parent, const std::string& name, Descriptor& out, int& error) {
  int fd = openat(parent, name.c_str(), kDirectoryFlags);
  if (fd >= 0) {
    out = Descriptor(fd);
    return Step::kOpen;
  }
  // Kept at once, since the fstatat below may set errno anew and the caller is to get the error of
  // the open.
  error = errno;
  if (error == ENOENT) return Step::kMissing;
  struct stat info;
  // A link can fail with either error here and a plain file with ENOTDIR, so only a look at the
  // entry itself tells them apart.
  if (error == ELOOP || error == ENOTDIR) {
    if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      return S_ISLNK(info.st_mode) ? Step::kLink : Step::kNotDirectory;
    }
  }
  return Step::kFailed;
}

// The components of a relative path, "." and empty ones dropped; false
// for one that climbs ("..").
bool Components(std::string_view relative, std::vector<std::string>& parts) {
  while (!relative.empty()) {
    std::size_t slash = relative.find('/');
    std::string_view part = relative.substr(0, slash);
    // Takes off the component and its slash, or the whole rest when no slash is left. "cur//./x/"
    // ends up as "cur" and "x".
    relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    parts.emplace_back(part);
  }
  return true;
}

// Opens `relative` below the open directory `base`, one component at a
// time. On anything but kOpen, `at` is the path from `base` where it
// stopped.
Step OpenBelow(int base, std::string_view relative, Descriptor& out, int& error, std::string& at) {
  std::vector<std::string> parts;
  // O_NOFOLLOW does not stop "..", which would lead above `base`, so such a path is refused before
  // a step is taken. kLink makes callers report it as a way that is not followed.
  if (!Components(relative, parts)) {
    at = std::string(relative);
    error = EXDEV;
    return Step::kLink;
  }
  // With a copy of `base` to start from, the loop treats its steps alike, and for an empty path
  // the copy is already the answer.
  Descriptor here(fcntl(base, F_DUPFD_CLOEXEC, 0));
  if (!here.is_open()) {
    error = errno;
    return Step::kFailed;
  }
  at.clear();
  for (const std::string& part : parts) {
    at = at.empty() ? part : at + "/" + part;
    Descriptor next;
    Step step = OpenStep(here.fd(), part, next, error);
    if (step != Step::kOpen) return step;
    // The assignment closes the directory above, so the walk holds at most two descriptors of its
    // own, however deep the path goes.
    here = std::move(next);
  }
  out = std::move(here);
  return Step::kOpen;
}

// The path of `maildir` from `boundary`, false when it does not lie below it.
bool RelativeTo(const std::string& boundary, const std::string& maildir, std::string& relative) {
  // Text is compared, nothing is looked up on the disk. With the boundary "/srv/mail/" the last
  // slash goes, "/srv/mail/tam" gives "/tam", and Components later drops the empty part before the
  // slash.
  std::string base = boundary;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") {
    if (maildir.empty() || maildir[0] != '/') return false;
    relative = maildir.substr(1);
  } else {
    // "/srv/mailbox" begins with "/srv/mail" but does not lie below it, hence the look at the next
    // character. A path equal to the boundary passes with an empty `relative`; DeliverIntoMaildir
    // turns that case down itself.
    if (maildir.compare(0, base.size(), base) != 0 ||
        (maildir.size() > base.size() && maildir[base.size()] != '/')) {
      return false;
    }
    relative = maildir.substr(base.size());
  }
  std::vector<std::string> parts;
  // Run only to refuse a ".."; the split parts are dropped and callers split `relative` again.
  return Components(relative, parts);
}

// The storage of Dovecot's that lies in `parent` where a Maildir is
// looked for, or "".
std::string OtherStorage(int parent) {
  for (const char* name : {"mdbox", "sdbox"}) {
    struct stat info;
    if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
      return name;
    }
  }
  return "";
}

std::string Parent(const std::string& relative) {
  std::size_t slash = relative.find_last_of('/');
  // "tam/Maildir" gives "tam". The empty answer for a single component suits OpenBelow, which
  // takes it as the base itself.
  return slash == std::string::npos ? "" : relative.substr(0, slash);
}

std::string StepProblem(Step step, const std::string& path, int error) {
  switch (step) {
    case Step::kLink:
      return path + ": a link, not followed";
    case Step::kNotDirectory:
      return path + ": not a directory";
    default:
      return Reason(path, error);
  }
}

// A Maildir's three directories, each a directory and no link.
bool HasItsParts(int maildir, const std::string& path, std::string& problem) {
  for (const char* part : {"tmp", "new", "cur"}) {
    struct stat info;
    // Looked at without following, so a link to a directory does not pass for one of the three.
    if (fstatat(maildir, part, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) {
      problem = path + ": not a Maildir, it has no " + part + "/";
      return false;
    }
  }
  return true;
}

// The size a message file's name gives, as ",S=<bytes>" before its info.
bool SizeInName(const char* name, long long& size) {
  const char* at = std::strstr(name, ",S=");
  if (at == nullptr) return false;
  const char* info = std::strchr(name, ':');
  // Past the colon stands the info part, so a ",S=" found there is no size.
  if (info != nullptr && info < at) return false;
  size = 0;
  const char* digit = at + 3;
  if (*digit < '0' || *digit > '9') return false;
  for (; *digit >= '0' && *digit <= '9'; ++digit) {
    // Stops before the next digit could overflow: up to this limit, ten times `size` plus 9 still
    // fits a long long.
    if (size > (LLONG_MAX - 9) / 10) return false;
    size = size * 10 + (*digit - '0');
  }
  // The number must end the name or be followed by another field or the info.
  // "1.M2P3.mx,S=512:2,S" gives 512, while ",S=512x" gives no size, and Count then asks the file
  // itself.
  return *digit == '\0' || *digit == ',' || *digit == ':';
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    // A signal before the first byte is no failure; a short write is taken up again from `done`.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write of nothing sets no errno, yet callers print errno, so it is given a value that
      // fits.
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

std::string HostName() {
  char host[256] = "localhost";
  gethostname(host, sizeof host - 1);
  host[sizeof host - 1] = '\0';
  std::string safe_host;
  for (const char* c = host; *c; ++c) {
    // A slash would split the file name into a path, and a colon would start the info part that
    // SizeInName and Count look for. A host "a:b" becomes "a\072b".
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
  // Lasts as long as the process, so two deliveries within one microsecond still get different
  // names.
  static unsigned deliveries = 0;
  struct timeval now;
  gettimeofday(&now, nullptr);
  // At second 1700000000 and microsecond 42, process 77 on host mx names its first message of 512
  // bytes "1700000000.M42P77Q1.mx,S=512".
  return std::to_string(now.tv_sec) + ".M" + std::to_string(now.tv_usec) + "P" +
         std::to_string(getpid()) + "Q" + std::to_string(++deliveries) + "." + HostName() +
         ",S=" + std::to_string(size);
}

bool GiveAway(int fd, Owner owner) {
  // Only root may give files away, so for other users, and for an owner of -1, leaving things as
  // made counts as success.
  if (geteuid() != 0 || owner.uid < 0) return true;
  // Works on the open descriptor, so a name swapped in the meantime cannot turn the change of
  // owner on something else. A group of -1 tells fchown to leave the group alone.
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
    bool made = mkdirat(parent, name.c_str(), 0700) == 0;
    // EEXIST means someone else made the directory after the first look; it is then opened like
    // one that was there all along.
    if (!made && errno != EEXIST) {
      problem = Reason(path, errno);
      return false;
    }
    // Opened through OpenStep again, as what bears the name now may be a link or a file put there
    // since.
    step = OpenStep(parent, name, out, error);
    // Only a directory made here changes its owner; one that was found keeps the owner it has.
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
  // The process number and the count keep two makers apart, and the leading dot marks the name as
  // hidden while the work goes on.
  std::string temporary =
      ".korvel-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(++made);
  if (mkdirat(parent, temporary.c_str(), 0700) != 0) {
    problem = Reason(path, errno);
    return false;
  }
  bool sound = true;
  int error = 0;
  {
    Descriptor fresh;
    int ignored = 0;
    sound = OpenStep(parent, temporary, fresh, ignored) == Step::kOpen;
    error = sound ? 0 : ignored;
    for (const char* part : {"tmp", "new", "cur"}) {
      // Once `sound` is false the later steps are passed over, so `error` keeps the first failure.
      if (sound && mkdirat(fresh.fd(), part, 0700) != 0) sound = false, error = errno;
      Descriptor made_part;
      if (sound && OpenStep(fresh.fd(), part, made_part, ignored) != Step::kOpen) {
        sound = false, error = ignored;
      }
      // The parts go to the owner while the directory around them is still the maker's with mode
      // 0700, so a different owner cannot yet reach in and swap them.
      if (sound && !GiveAway(made_part.fd(), owner)) sound = false, error = errno;
    }
    // Last of the four, and before the rename, so that the Maildir shows up under its name with
    // its ownership settled.
    if (sound && !GiveAway(fresh.fd(), owner)) sound = false, error = errno;
    // A plain rename could replace an empty directory of that name; RENAME_NOREPLACE fails with
    // EEXIST instead.
    if (sound &&
        renameat2(parent, temporary.c_str(), parent, name.c_str(), RENAME_NOREPLACE) != 0) {
      error = errno;
      sound = false;
      if (error == EEXIST) error = 0;  // made meanwhile: delivered into as it stands
    }
    // The parts must go first, since AT_REMOVEDIR removes only an empty directory. This also
    // clears up after losing the race for the name.
    if (!sound && fresh.is_open()) {
      for (const char* part : {"tmp", "new", "cur"}) unlinkat(fresh.fd(), part, AT_REMOVEDIR);
    }
  }
  if (!sound) {
    unlinkat(parent, temporary.c_str(), AT_REMOVEDIR);
    // An error of 0 here means another Maildir took the name first. That is a success, and the
    // caller opens and checks whatever stands there.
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
  // 36 hours are 129600 seconds, measured against the file's last change, so a delivery that is
  // still writing keeps its file.
  const std::time_t stale = std::time(nullptr) - 36 * 3600;
  // Names are gathered first and removed after the loop, so the directory does not change while it
  // is being read.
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

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Without this test, assigning a descriptor to itself would close it and lose it.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    // The source must forget the number, or two destructors would close it, the second perhaps
    // hitting a file opened since.
    other.fd_ = -1;
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

std::string FindWithoutCase(const std::string& path) {
  // Rebuilds the path one component at a time, taking the spelling found on the disk. Repeated and
  // trailing slashes fall away: "/srv//mail/" gives "/srv/mail".
  std::string found = path.empty() || path[0] != '/' ? "" : "/";
  std::size_t start = found.size();
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string here = found.empty() ? "." : found;
    std::string next = (found.empty() || found.back() == '/' ? found : found + "/");
    struct stat info;
    // A name that exists as written wins, and the directory is searched only when it does not.
    // lstat lets a link count as existing even when its target is gone.
    if (part != "." && part != ".." && lstat((next + part).c_str(), &info) != 0) {
      if (Directory dir{opendir(here.c_str())}) {
        std::string best;
        while (dirent* entry = readdir(dir.get())) {
          // readdir promises no order, so among several matches the smallest name is taken, to
          // give the same answer each time.
          if (SameDosName(entry->d_name, part) && (best.empty() || entry->d_name < best)) {
            best = entry->d_name;
          }
        }
        if (!best.empty()) part = best;
      }
    }
    // A component without a match stays as written, so the caller gets a path in either case and
    // learns from opening it whether it exists.
    found = next + part;
  }
  return found;
}

namespace {

bool ReadFrom(int fd, const std::string& path, std::string& bytes, std::string& problem) {
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    // Interrupted before anything was read, so the read is simply made again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = Reason(path, errno);
      return false;
    }
    if (got == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string OwnerName(uid_t uid) {
  struct passwd entry, *found = nullptr;
  char buffer[4096];
  // A user without an entry, or with one too long for the buffer, is named by number, as in "uid
  // 1000".
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

// Root counts as an owner beside the effective user, since root could change the file in any case.
bool OwnedHere(const struct stat& info) { return info.st_uid == geteuid() || info.st_uid == 0; }

}  // namespace

bool ReadOwnFile(const std::string& path, FileRule rule, std::string& bytes, std::string& problem) {
  std::size_t slash = path.find_last_of('/');
  // "users" lies in ".", "/users" in "/" and "/etc/mail/users" in "/etc/mail".
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  Descriptor directory(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info;
  if (!directory.is_open() || fstat(directory.fd(), &info) != 0) {
    problem = Reason(path, errno);
    return false;
  }
  // The directory is checked before the file, because whoever may write the directory can put
  // another file in its place, whatever the file's own mode.
  if ((info.st_mode & 0022) != 0 || !OwnedHere(info)) {
    problem = path + ": lies in " + parent +
              ", which others may write; a store's settings and secret must lie in a "
              "directory that only this user or root may change";
    return false;
  }
  const std::string missing = path + ": the store's secret is missing or not an ordinary file";
  // Opened from the directory just checked, so that the two belong together. O_NONBLOCK keeps a
  // named pipe from holding the open up until a writer comes.
  int fd = openat(directory.fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    int error = errno;
    problem = rule == FileRule::kSecret && (error == ELOOP || error == ENOENT) ? missing
              : error == ELOOP ? path + ": a link, not read"
                               : Reason(path, error);
    return false;
  }
  Descriptor file(fd);  // closes it
  // The open file is examined, not its name, so the checks below hold for the very bytes that
  // ReadFrom reads.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = rule == FileRule::kSecret ? missing : path + ": not an ordinary file";
    return false;
  }
  if (!OwnedHere(info)) {
    problem = path + ": belongs to " + OwnerName(info.st_uid) + "; run as " +
              OwnerName(info.st_uid) + " or give it to root";
    return false;
  }
  // A secret may give group and others no rights at all, other files only no write permission:
  // mode 0640 fails for a secret and passes otherwise.
  if (rule == FileRule::kSecret ? (info.st_mode & 0077) != 0 : (info.st_mode & 0022) != 0) {
    problem = rule == FileRule::kSecret
                  ? path +
                        ": the store's secret may be read or changed by others; it must "
                        "belong to this user or root and have mode 0600"
                  : path +
                        ": may be changed by others; it must belong to this user or root, "
                        "writable by its owner alone";
    return false;
  }
  return ReadFrom(fd, path, bytes, problem);
}

// The boundary is kept in three forms: as given for comparing and for messages, resolved for
// Inside, and open as the start of each Check. A failure here shows only later, as kBroken from
// Check or false from Inside.
MaildirWalk::MaildirWalk(const std::string& boundary)
    : given_(boundary),
      boundary_(RealPath(boundary)),
      base_(open(boundary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

bool MaildirWalk::Inside(const std::string& path) const {
  std::string real = RealPath(path);
  if (real.empty() || boundary_.empty()) return false;
  // Below "/srv/mail" the next character must be a slash, so "/srv/mail2/x" is outside. The root
  // "/" already ends in its slash and needs its own case.
  return real == boundary_ || (real.compare(0, boundary_.size(), boundary_) == 0 &&
                               (boundary_ == "/" || real[boundary_.size()] == '/'));
}

MaildirWalk::State MaildirWalk::Check(const std::string& maildir, std::string& problem) {
  // The Maildir of an earlier Check is closed first, so after any answer but kSound the other
  // methods have nothing open to work on.
  open_ = Descriptor();
  maildir_ = maildir;
  std::string relative;
  if (!RelativeTo(given_, maildir, relative)) {
    problem = maildir + ": lies outside the store (" + given_ + ")";
    return State::kBroken;
  }
  if (!base_.is_open()) {
    problem = Reason(given_, ENOENT);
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
      // Looks one level up, where the other storage would lie beside the missing Maildir. If that
      // directory is missing too, the Maildir is simply absent.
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
  // `open_` is set only after this check, so an open Maildir had its three directories when it was
  // checked.
  if (!HasItsParts(found.fd(), maildir, problem)) return State::kBroken;
  open_ = std::move(found);
  return State::kSound;
}

bool MaildirWalk::Count(const std::string& folder, const std::time_t* old_before,
                        FolderCount& count, std::vector<std::string>& problems,
                        std::vector<std::string>& notes) const {
  Descriptor here;
  int error = 0;
  std::string at;
  std::string folder_path = Joined(maildir_, folder);
  // Reached when the last Check did not give kSound.
  if (!open_.is_open()) {
    problems.push_back(Reason(folder_path, EBADF));
    return false;
  }
  Step step = OpenBelow(open_.fd(), folder, here, error, at);
  // A missing folder counts as empty, not as a failure. Results are added to `count` and never
  // reset, so one FolderCount can sum several folders.
  if (step == Step::kMissing) return true;
  if (step != Step::kOpen) {
    problems.push_back(StepProblem(step, Joined(maildir_, at), error));
    return false;
  }
  for (const char* part : {"cur", "new"}) {
    std::string path = folder_path + "/" + part;
    Descriptor part_fd;
    step = OpenStep(here.fd(), part, part_fd, error);
    if (step == Step::kMissing) continue;
    if (step != Step::kOpen) {
      problems.push_back(StepProblem(step, path, error));
      return false;
    }
    Directory dir = ReadDirectory(part_fd.fd());
    if (!dir) {
      problems.push_back(Reason(path, errno));
      return false;
    }
    int fd = part_fd.fd();
    for (;;) {
      errno = 0;  // readdir tells its end from a failure only by errno
      dirent* entry = readdir(dir.get());
      if (entry == nullptr) break;
      const char* name = entry->d_name;
      if (name[0] == '.') continue;  // "." and "..", and hidden files by the Maildir rules
      unsigned char type = entry->d_type;
      struct stat info;
      bool have_info = false;
      auto look = [&](int flags) {
        have_info = fstatat(fd, name, &info, flags) == 0;
        return have_info;
      };
      // Some file systems give no type in the directory entry, so it is asked for here. What is
      // neither a file nor a link is lumped together as DT_DIR, since the rest only asks whether
      // it is a file.
      if (type == DT_UNKNOWN) {
        if (!look(AT_SYMLINK_NOFOLLOW)) continue;
        type = S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_DIR;
      }
      if (type == DT_LNK) {
        // Links to messages are allowed, unlike links to directories, as long as the resolved
        // target stays within the boundary.
        if (!Inside(path + "/" + name)) {
          problems.push_back(path + "/" + name + ": a link that leaves the store, not counted");
          continue;
        }
        // Follows the link this time, so that size and age are those of the target.
        if (!look(0)) continue;
        type = S_ISREG(info.st_mode) ? DT_REG : DT_DIR;
        have_info = true;
      }
      if (type != DT_REG) {
        problems.push_back(path + "/" + name + ": not a message file, not counted");
        continue;
      }
      long long size = 0;
      bool sized = SizeInName(name, size);
      const char* info_part = std::strchr(name, ':');
      bool in_new = part[0] == 'n';
      // A name in new/ has no info part, one in cur/ has ":2," or ":1,". A ",S=" that gives no
      // readable size is noted as well.
      if ((in_new ? info_part != nullptr
                  : info_part == nullptr || (std::strncmp(info_part, ":2,", 3) != 0 &&
                                             std::strncmp(info_part, ":1,", 3) != 0)) ||
          (!sized && std::strstr(name, ",S=") != nullptr)) {
        notes.push_back(path + "/" + name + ": a name outside the Maildir rules, counted");
      }
      // The file is asked only for what its name does not tell. With ",S=" in the name and no age
      // wanted, a plain message costs no system call of its own.
      if ((!sized || old_before != nullptr) && !have_info && !look(AT_SYMLINK_NOFOLLOW)) {
        continue;  // gone since the directory was read
      }
      if (!sized) size = info.st_size;
      ++count.messages;
      count.bytes = SaturatingSum(count.bytes, size);
      if (old_before != nullptr && info.st_mtime < *old_before) ++count.old;
    }
    // errno is cleared before each readdir, so what it holds here comes from the last call alone,
    // not from a failed look at a file.
    if (errno != 0) {
      problems.push_back(Reason(path, errno));
      return false;
    }
  }
  return true;
}

std::vector<std::string> MaildirWalk::Folders(bool fs_layout,
                                              std::vector<std::string>& notes) const {
  // The empty name stands for the Maildir itself and comes first, even when nothing is open.
  std::vector<std::string> folders = {""};
  if (!open_.is_open()) return folders;
  // Each directory once, by its device and inode: a tree holding itself
  // (a bind mount, a file system's loop) is read no deeper.
  std::set<std::pair<dev_t, ino_t>> seen;
  struct stat info;
  if (fstat(open_.fd(), &info) == 0) seen.insert({info.st_dev, info.st_ino});
  struct Pending {
    std::string path;
    Descriptor handle;
  };
  std::vector<Pending> pending;
  pending.push_back({"", Descriptor(fcntl(open_.fd(), F_DUPFD_CLOEXEC, 0))});
  // Goes down level by level, so parents come before their subfolders; at most 16 levels are read.
  // Without `fs_layout` nothing is put into `deeper`, and the loop ends after one.
  for (std::size_t depth = 0; !pending.empty() && depth < 16; ++depth) {
    std::vector<Pending> deeper;
    for (const Pending& parent : pending) {
      if (!parent.handle.is_open()) continue;
      Directory dir = ReadDirectory(parent.handle.fd());
      if (!dir) continue;
      std::vector<Pending> found;
      while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // In the fs layout folders are plain nested directories, and a Maildir's own three are
        // left out. In the other layout each folder is a directory of the top level whose name
        // begins with a dot.
        if (fs_layout ? (name[0] == '.' || name == "cur" || name == "new" || name == "tmp")
                      : name[0] != '.') {
          continue;
        }
        // Links stay in so that they can be noted below, and unknown types stay in because
        // OpenStep finds out what they are.
        if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
          continue;
        }
        std::string path = parent.path.empty() ? name : parent.path + "/" + name;
        Descriptor handle;
        int error = 0;
        Step step = OpenStep(parent.handle.fd(), name, handle, error);
        if (step == Step::kLink) {
          notes.push_back(Joined(maildir_, path) + ": a link, not followed");
          continue;
        }
        // The directory is identified through its open descriptor, so the one recorded in `seen`
        // is the one that will be read.
        if (step != Step::kOpen || fstat(handle.fd(), &info) != 0 ||
            !seen.insert({info.st_dev, info.st_ino}).second) {
          continue;
        }
        found.push_back({std::move(path), std::move(handle)});
      }
      // Sorted within each parent, as readdir has no fixed order: "Work" and "Home" with
      // "Work/2024" are listed as "Home", "Work", "Work/2024".
      std::sort(found.begin(), found.end(),
                [](const Pending& a, const Pending& b) { return a.path < b.path; });
      for (Pending& folder : found) {
        // A directory without cur/ and new/ (a parent of folders) counts
        // nothing: Count passes over what is missing.
        folders.push_back(folder.path);
        if (fs_layout) deeper.push_back(std::move(folder));
      }
    }
    pending = std::move(deeper);
  }
  return folders;
}

std::string MaildirWalk::FindFolder(const std::vector<std::string>& names, bool fs_layout,
                                    bool& found) const {
  // The flag is needed beside the result, because in the fs layout an empty path is also a real
  // answer, the Maildir itself.
  found = false;
  if (!open_.is_open()) return "";
  for (const std::string& name : names) {
    std::string path;
    if (fs_layout) {
      path = name;
    } else {
      path = ".";
      // The dot layout writes the folder "Work/2024" as the single directory ".Work.2024".
      for (char c : name) path += c == '/' ? '.' : c;
    }
    Descriptor handle;
    int error = 0;
    std::string at;
    // Names are tried in the order given and the first that opens wins. Any failure, not just a
    // missing folder, moves on to the next name.
    if (OpenBelow(open_.fd(), path, handle, error, at) == Step::kOpen) {
      found = true;
      return path;
    }
  }
  return "";
}

bool DeliverIntoMaildir(const std::string& boundary, const std::string& maildir,
                        const std::string& message, Owner owner, std::string& problem) {
  std::string relative;
  if (!RelativeTo(boundary, maildir, relative)) {
    problem = maildir + ": lies outside the store (" + boundary + ")";
    return false;
  }
  // The boundary itself is opened without O_NOFOLLOW, so it may be a link; only the way below it
  // may not contain one.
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
  // Stops before the last component, which is the Maildir and must be made whole by MakeMaildir,
  // not as a bare directory by OpenOrMake.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    path += "/" + parts[i];
    Descriptor next;
    if (!OpenOrMake(here.fd(), parts[i], path, owner, next, problem)) return false;
    here = std::move(next);
  }
  const std::string& name = parts.back();
  Descriptor home;
  int error = 0;
  Step step = OpenStep(here.fd(), name, home, error);
  if (step == Step::kMissing) {
    // A new Maildir beside another storage would take mail to a place the user's other mail is not
    // in, so nothing is made then.
    std::string other = OtherStorage(here.fd());
    if (!other.empty()) {
      problem = maildir + ": no Maildir; " + path + " holds Dovecot's " + other + " storage";
      return false;
    }
    if (!MakeMaildir(here.fd(), name, maildir, owner, problem)) return false;
    // Opened afresh, for the Maildir now in place may be one that another delivery made first.
    step = OpenStep(here.fd(), name, home, error);
  }
  if (step != Step::kOpen) {
    problem = StepProblem(step, maildir, error);
    return false;
  }
  if (!HasItsParts(home.fd(), maildir, problem)) return false;
  // From here on through descriptors, never a name again: a Maildir's
  // owner may swap tmp/ or new/ for a link while a delivery runs as root,
  // and a delivery must not follow it.
  Descriptor tmp, fresh;
  struct stat info;
  Step tmp_step = OpenStep(home.fd(), "tmp", tmp, error);
  if (tmp_step != Step::kOpen) {
    problem = StepProblem(tmp_step, maildir + "/tmp", error);
    return false;
  }
  Step new_step = OpenStep(home.fd(), "new", fresh, error);
  if (new_step != Step::kOpen) {
    problem = StepProblem(new_step, maildir + "/new", error);
    return false;
  }
  // The message will be given to this owner, read from the open Maildir, and not to `owner`, which
  // is meant for directories made on the way.
  if (fstat(home.fd(), &info) != 0) {
    problem = Reason(maildir, errno);
    return false;
  }
  RemoveStaleTemporaries(tmp.fd());
  // Each round makes a new name and writes the file again, so a name taken in tmp/ or in new/
  // costs only another try.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string file_name = UniqueName(message.size());
    // O_EXCL makes a name already in use fail with EEXIST instead of opening the other file.
    int fd = openat(tmp.fd(), file_name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      problem = Reason(maildir + "/tmp/" + file_name, errno);
      return false;
    }
    // Synced before it is linked, so that a message seen in new/ has its content on the disk even
    // after a crash.
    bool written = WriteAll(fd, message) && fsync(fd) == 0;
    error = errno;
    // The owner is set while the file is still in tmp/, so it never stands in new/ belonging to
    // root by mistake of timing.
    if (written && geteuid() == 0 && fchown(fd, info.st_uid, info.st_gid) != 0) {
      written = false, error = errno;
    }
    // Closed whether or not the write worked; a failing close counts as a failed write, but does
    // not cover up an earlier error.
    if (close(fd) != 0 && written) written = false, error = errno;
    if (!written) {
      unlinkat(tmp.fd(), file_name.c_str(), 0);
      problem = Reason(maildir + "/tmp/" + file_name, error);
      return false;
    }
    // A link never replaces a message of that name; the temporary name
    // goes whatever happens.
    int linked = linkat(tmp.fd(), file_name.c_str(), fresh.fd(), file_name.c_str(), 0);
    // Saved before the unlink, which may change errno, as the retry below depends on it.
    error = errno;
    unlinkat(tmp.fd(), file_name.c_str(), 0);
    if (linked == 0) {
      // Syncs the directory, since syncing the file alone does not secure its new entry. The
      // message is already in place, so the result changes nothing.
      fsync(fresh.fd());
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

namespace {

// A descriptor that becomes readable when `child` ends, or -1 where the
// system has none.
int ExitDescriptor(pid_t child) { return static_cast<int>(syscall(SYS_pidfd_open, child, 0)); }

}  // namespace

bool DeliverByCommand(const std::vector<std::string>& command, const std::string& message,
                      int seconds, std::string& problem) {
  if (command.empty()) {
    problem = "no delivery command";
    return false;
  }
  int feed[2];
  if (pipe2(feed, O_CLOEXEC) != 0) {
    problem = Reason(command[0], errno);
    return false;
  }
  std::vector<char*> arguments;
  // The pointers lead into the strings of `command`, which outlive the call. The list is built
  // before the fork, so the child has nothing left to allocate.
  for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) {
    problem = Reason(command[0], errno);
    close(feed[0]);
    close(feed[1]);
    return false;
  }
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, killed whole when it hangs
    dup2(feed[0], 0);
    // Its own output must not mix into a listing or korvel's console.
    dup2(2, 1);
    // No PATH is searched and no shell is involved: the first word is the program's path, and the
    // others reach it unsplit.
    execv(arguments[0], arguments.data());
    // Ends without flushing output buffers copied from the parent, which would otherwise be
    // written twice.
    _exit(127);
  }
  // Set on both sides of the fork, as either may run first and the group must exist by the time it
  // is killed.
  setpgid(child, child);
  // The read end stays open here too: what is left in the pipe when the
  // command has ended is what it did not read.
  Descriptor unread_end(feed[0]);
  Descriptor write_end(feed[1]);
  // A command that stops reading would otherwise block a write beyond the deadline. Only the write
  // end is changed, so the command's input still blocks as usual.
  fcntl(feed[1], F_SETFL, O_NONBLOCK);
  Descriptor exited(ExitDescriptor(child));
  using Clock = std::chrono::steady_clock;
  // A steady clock is not moved when the system time is set. With `seconds` at 0 the deadline has
  // passed on the first round and the command is killed.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  std::size_t written = 0;
  int status = 0;
  bool ended = false, timed_out = false;
  while (!ended) {
    // Closing the write end is what shows the command the end of the message. An empty message is
    // closed in the first round.
    if (written == message.size() && write_end.is_open()) write_end = Descriptor();
    long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd waits[2];
    nfds_t count = 0;
    // The write end goes in first, so while it is open its result is in waits[0], as the test
    // after the poll expects.
    if (write_end.is_open()) waits[count++] = {write_end.fd(), POLLOUT, 0};
    if (exited.is_open()) waits[count++] = {exited.fd(), POLLIN, 0};
    // Without a descriptor for the child's end, look at it every 10 ms.
    int wait_ms = exited.is_open() ? static_cast<int>(std::min<long long>(left, INT_MAX))
                                   : static_cast<int>(std::min<long long>(left, 10));
    int ready = poll(waits, count, wait_ms);
    if (ready < 0 && errno != EINTR) break;
    // The read end held here keeps the pipe from breaking, so a command that has ended causes no
    // SIGPIPE. A partial write moves `written`, and the next round sends the rest.
    if (write_end.is_open() && ready > 0 && (waits[0].revents & (POLLOUT | POLLERR))) {
      ssize_t wrote = write(write_end.fd(), message.data() + written, message.size() - written);
      if (wrote > 0) written += static_cast<std::size_t>(wrote);
    }
    // Asked in each round without waiting, whatever woke the poll, so the end is noticed with or
    // without a descriptor for it.
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) ended = true;
  }
  if (timed_out || !ended) {
    kill(-child, SIGKILL);
    // Aimed at the child as well, in case its group was not set; the wait that follows leaves no
    // zombie behind.
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    problem = "no answer after " + std::to_string(seconds) + " s (" + command[0] + ", killed)";
    return false;
  }
  int left_in_pipe = 0;
  if (ioctl(unread_end.fd(), FIONREAD, &left_in_pipe) != 0) left_in_pipe = 0;
  // If 80000 bytes went into the pipe and 20000 are still there, the command read 60000.
  std::size_t read_by_it = written - std::min<std::size_t>(written, left_in_pipe);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    // An exit status of 0 is not enough: a command that ended without reading the whole message
    // cannot have delivered it.
    if (read_by_it == message.size()) return true;
    problem = (read_by_it == 0 ? "it read nothing (" : "it did not read the whole message (") +
              command[0] + " exited 0)";
    return false;
  }
  problem =
      command[0] + (WIFEXITED(status) ? " exited with status " + std::to_string(WEXITSTATUS(status))
                                      : " ended by signal " + std::to_string(WTERMSIG(status)));
  // The child gives 127 when execv fails. A command that exits with 127 itself is reported in the
  // same words.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) problem = command[0] + ": cannot be run";
  return false;
}

}  // namespace korvel::tools
