// SPDX-License-Identifier: MIT
#include "maildir/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include "platform/dos_names.h"

namespace korvel::tools::maildir {
namespace {

// Reaches directories of a mail store through descriptors, refusing symbolic links below the
// starting one, and reads their entries. OpenBelow tries one openat2 call for the whole path and
// otherwise walks it, Components splitting the path and OpenStep opening each name from the
// descriptor before it. A failed step yields a Step and an errno, which StepProblem words for the
// user. Paths held as text go through RelativeTo first, which cuts off the boundary they must lie
// under. DirectoryReader needs Start before Next; MaildirParts gathers entry types so that Sound
// can often judge tmp, new and cur without asking the disk again.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

#ifdef __linux__
constexpr std::size_t kBufferSize = 64 * 1024;

// The entry as getdents64 writes it.
struct LinuxEntry {
  // The fields must keep the kernel's layout: 8 + 8 + 2 + 1 bytes put the name at offset 19. The
  // name runs on past its one declared char to a NUL, so reclen, not sizeof, leads to the next
  // record.
  std::uint64_t ino;
  std::int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// Whether every component of `relative` is a name (none empty, "." or
// ".."): such a path goes to the system as it stands.
bool IsPlain(std::string_view relative) {
  if (relative.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = relative.find('/', start);
    std::string_view part = relative.substr(start, slash - start);
    // "a//b" and "a/" are refused here for their empty part and go through the walk, which skips
    // empty parts.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The plain path `relative` opened at once beneath `base` through no link,
// or false (nothing said: the steps tell why). A kernel or a sandbox
// without openat2 is asked once.
bool OpenBeneath(int base, std::string_view relative, Descriptor& out) {
  static bool unavailable = false;
  if (unavailable) return false;
  char path[PATH_MAX];
  // A path of PATH_MAX bytes or more leaves no room for the NUL; it is left to the walk, which
  // passes one name at a time.
  if (relative.size() >= sizeof path) return false;
  relative.copy(path, relative.size());
  path[relative.size()] = '\0';
  open_how how{};
  how.flags = kDirectoryFlags;
  // O_NOFOLLOW guards only the last component; these flags refuse links in the middle of the path
  // too.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = syscall(SYS_openat2, base, path, &how, sizeof how);
  if (fd >= 0) {
    out = Descriptor(static_cast<int>(fd));
    return true;
  }
  // Only these two errors turn the call off for the rest of the process; others, such as ENOENT,
  // concern this path alone.
  if (errno == ENOSYS || errno == EPERM) unavailable = true;
  return false;
}
#else
// With IsPlain false, OpenBelow takes the walk for every path.
bool IsPlain(std::string_view) { return false; }
bool OpenBeneath(int, std::string_view, Descriptor&) { return false; }
#endif

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

DirectoryReader::DirectoryReader() = default;
DirectoryReader::~DirectoryReader() = default;

bool DirectoryReader::Start(int fd, bool rewind) {
  fd_ = fd;
  error_ = 0;
  at_ = got_ = 0;
#ifdef __linux__
  // The buffer outlives a reading, so a reader started again on another directory allocates
  // nothing.
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  if (rewind && lseek(fd, 0, SEEK_SET) < 0) {
    error_ = errno;
    return false;
  }
  return true;
#else
  (void)rewind;
  stream_ = ReadDirectory(fd);
  if (!stream_) error_ = errno;
  return static_cast<bool>(stream_);
#endif
}

bool DirectoryReader::Next(Entry& entry) {
#ifdef __linux__
  for (;;) {
    // The batch is used up: fetch the next one. A return of 0 is the end and leaves error_ at 0;
    // setting fd_ to -1 makes later calls end at once.
    if (at_ >= got_) {
      if (fd_ < 0) return false;
      ssize_t got = getdents64(fd_, buffer_.get(), kBufferSize);
      if (got <= 0) {
        if (got < 0) error_ = errno;
        fd_ = -1;
        return false;
      }
      at_ = 0;
      got_ = static_cast<std::size_t>(got);
    }
    // The kernel aligns every record to 8 bytes in a buffer new[] aligned.
    const char* start = buffer_.get() + at_;
    const auto* record = reinterpret_cast<const LinuxEntry*>(start);
    if (record->reclen == 0 || record->reclen > got_ - at_) {
      error_ = EIO;
      fd_ = -1;
      return false;
    }
    // Advanced before the dot test, so that skipping "." or ".." still moves on to the next
    // record.
    at_ += record->reclen;
    const char* name = start + offsetof(LinuxEntry, name);
    if (IsDotOrDotDot(name)) continue;
    entry = {name, record->type};
    return true;
  }
#else
  for (;;) {
    if (!stream_) return false;
    errno = 0;  // readdir tells its end from a failure only by errno
    const dirent* record = readdir(stream_.get());
    if (record == nullptr) {
      error_ = errno;
      stream_.reset();
      return false;
    }
    if (IsDotOrDotDot(record->d_name)) continue;
    entry = {record->d_name, record->d_type};
    return true;
  }
#endif
}

Directory ReadDirectory(int fd) {
  // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
  // the caller's `fd` stays open.
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
  } else {
    rewinddir(dir);  // the copy shares its offset with `fd`, which another reading may have moved
  }
  return Directory(dir);
}

Directory ReadDirectory(Descriptor&& fd) {
  DIR* dir = fdopendir(fd.fd());
  // The stream owns the descriptor only once fdopendir succeeds; until then it stays with `fd`.
  if (dir != nullptr) fd.release();
  return Directory(dir);
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result(real);
  std::free(real);
  return result;
}

std::string Joined(const std::string& base, std::string_view part) {
  if (part.empty()) return base;
  return base + "/" + std::string(part);
}

Step OpenStep(int parent, const std::string& name, Descriptor& out, int& error) {
  int fd = openat(parent, name.c_str(), kDirectoryFlags);
  if (fd >= 0) {
    out = Descriptor(fd);
    return Step::kOpen;
  }
  // Saved before fstatat can overwrite errno. A link opened with these flags may fail with ELOOP
  // or ENOTDIR, so the entry itself is asked which it is.
  error = errno;
  if (error == ENOENT) return Step::kMissing;
  struct stat info;
  if (error == ELOOP || error == ENOTDIR) {
    if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      return S_ISLNK(info.st_mode) ? Step::kLink : Step::kNotDirectory;
    }
  }
  return Step::kFailed;
}

// Appends to `parts` without clearing it: "a/./b//c" adds a, b, c. "a/../b" returns false with "a"
// already added.
bool Components(std::string_view relative, std::vector<std::string>& parts) {
  while (!relative.empty()) {
    std::size_t slash = relative.find('/');
    std::string_view part = relative.substr(0, slash);
    relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    parts.emplace_back(part);
  }
  return true;
}

Step OpenBelow(int base, std::string_view relative, Descriptor& out, int& error, std::string& at) {
  // A failure here is not reported: the walk below repeats the path to find which component fails
  // and why. On success `at` is left untouched.
  if (IsPlain(relative) && OpenBeneath(base, relative, out)) return Step::kOpen;
  std::vector<std::string> parts;
  if (!Components(relative, parts)) {
    at = std::string(relative);
    error = EXDEV;
    return Step::kLink;
  }
  at.clear();
  // "" and "." name `base` itself; a duplicate gives `out` a descriptor of its own.
  if (parts.empty()) {
    Descriptor here(fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!here.is_open()) {
      error = errno;
      return Step::kFailed;
    }
    out = std::move(here);
    return Step::kOpen;
  }
  // Each step from the descriptor of the one before, the first from `base`.
  Descriptor here;
  for (const std::string& part : parts) {
    // For "a/b/c" with b missing, the walk returns kMissing with `at` holding "a/b".
    at = at.empty() ? part : at + "/" + part;
    Descriptor next;
    Step step = OpenStep(here.is_open() ? here.fd() : base, part, next, error);
    if (step != Step::kOpen) return step;
    here = std::move(next);
  }
  out = std::move(here);
  return Step::kOpen;
}

bool RelativeTo(const std::string& boundary, const std::string& maildir, std::string& relative) {
  std::string base = boundary;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") {
    if (maildir.empty() || maildir[0] != '/') return false;
    relative = maildir.substr(1);
  } else {
    // The character after the prefix must be a slash: below "/var/mail", "/var/mail/ann" passes
    // and "/var/mailbox" does not. The comparison is of text alone; no link is resolved.
    if (maildir.compare(0, base.size(), base) != 0 ||
        (maildir.size() > base.size() && maildir[base.size()] != '/')) {
      return false;
    }
    // Keeps the leading slash, as in "/ann"; Components skips the empty part before it.
    relative = maildir.substr(base.size());
  }
  std::vector<std::string> parts;
  return Components(relative, parts);
}

std::string OtherStorage(int parent) {
  for (const char* name : {"mdbox", "sdbox"}) {
    struct stat info;
    if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
      return name;
    }
  }
  return "";
}

// "a/b/c" gives "a/b"; a single name gives "".
std::string Parent(const std::string& relative) {
  std::size_t slash = relative.find_last_of('/');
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

bool HasSoundParts(int maildir, const std::string& path, std::string& problem) {
  for (const char* part : {"tmp", "new", "cur"}) {
    struct stat info;
    if (fstatat(maildir, part, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // A part not made yet is no fault; DeliverIntoMaildir makes missing ones.
      if (errno == ENOENT) continue;
      problem = Reason(path + "/" + part, errno);
      return false;
    }
    if (!S_ISDIR(info.st_mode)) {
      problem = path + "/" + part + ": " +
                (S_ISLNK(info.st_mode) ? "a link, not followed" : "not a directory");
      return false;
    }
  }
  return true;
}

// Returns true once all three parts have been seen, in whatever order they came, so a caller may
// stop reading there.
bool MaildirParts::See(std::string_view name, unsigned char type) {
  for (int k = 0; k < 3; ++k) {
    if (name == kNames[k]) seen_[k] = true, type_[k] = type;
  }
  return seen_[0] && seen_[1] && seen_[2];
}

bool MaildirParts::Sound(int maildir, const std::string& path, std::string& problem) const {
  for (int k = 0; k < 3; ++k) {
    // A part never passed to See counts as missing, which HasSoundParts accepts too.
    if (!seen_[k]) continue;
    // A file system that does not tell types: each part asked.
    if (type_[k] == DT_UNKNOWN) return HasSoundParts(maildir, path, problem);
    if (type_[k] != DT_DIR) {
      problem = path + "/" + kNames[k] + ": " +
                (type_[k] == DT_LNK ? "a link, not followed" : "not a directory");
      return false;
    }
  }
  return true;
}

}  // namespace korvel::tools::maildir
