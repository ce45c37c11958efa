// SPDX-License-Identifier: MIT
#include "system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/dos_names.h"

namespace korvel::tools::system {
namespace {

// Finds, checks, reads, writes and locks files through POSIX calls, telling failure by false and
// mostly with a reason in `problem`. A store's own file is opened by OpenOwnFile, which checks the
// directory and then the file on open descriptors; ReadOwnFile, ReadStart and MappedFile build on
// it. Adding to a file takes OpenOwnFile with kAdd and then AddToFile, while replacing one takes
// NewFile's Begin, Write and Commit in that order. Descriptor closes what it owns, so the early
// returns need no cleanup of their own.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

// Falls back to the number, as in "uid 1234", when the user has no entry or the entry does not fit
// the buffer.
std::string OwnerName(uid_t uid) {
  struct passwd entry, *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

// Root counts as an owner because it could change the file whatever its mode says.
bool OwnedHere(const struct stat& info) { return info.st_uid == geteuid() || info.st_uid == 0; }

}  // namespace

std::string Reason(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Without this test, assigning a descriptor to itself would close it and then lose its number.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

// Builds the path up one component at a time, searching a directory only where the name as given
// is not there. With only /data/mail on disk, "/DATA//Mail" goes from "/" to "/data", skips the
// empty part and ends as "/data/mail". A part without a match is kept as given, so the result need
// not exist.
std::string FindWithoutCase(const std::string& path) {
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
    if (part != "." && part != ".." && lstat((next + part).c_str(), &info) != 0) {
      if (Directory dir{opendir(here.c_str())}) {
        std::string best;
        while (dirent* entry = readdir(dir.get())) {
          // readdir has no set order, so the smallest matching name is taken to give the same
          // answer on each run.
          if (SameDosName(entry->d_name, part) && (best.empty() || entry->d_name < best)) {
            best = entry->d_name;
          }
        }
        if (!best.empty()) part = best;
      }
    }
    found = next + part;
  }
  return found;
}

bool OpenOwnFile(const std::string& path, FileRule rule, Descriptor& file, std::string& problem,
                 FileUse use) {
  std::size_t slash = path.find_last_of('/');
  // "ledger" lies in ".", "/ledger" in "/", and "/a/ledger" in "/a".
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  Descriptor directory(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info;
  if (!directory.is_open() || fstat(directory.fd(), &info) != 0) {
    problem = Reason(path, errno);
    return false;
  }
  // 0022 are the write bits of group and others: a directory of mode 0755 passes, one of 0775
  // gives 0020 and is refused. Whoever may write the directory could put another file under the
  // name, whatever the file's own mode.
  if ((info.st_mode & 0022) != 0 || !OwnedHere(info)) {
    problem = path + ": lies in " + parent +
              ", which others may write; a store's settings and secret must lie in a "
              "directory that only this user or root may change";
    return false;
  }
  const std::string missing = path + ": the store's secret is missing or not an ordinary file";
  const int flags = use == FileUse::kAdd ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY;
  // Opened relative to the directory just checked, so that a parent path renamed meanwhile cannot
  // lead elsewhere. O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps a FIFO under
  // this name from holding up the open before the check for an ordinary file.
  int fd = openat(directory.fd(), name.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
  if (fd < 0) {
    int error = errno;
    problem = rule == FileRule::kSecret && (error == ELOOP || error == ENOENT) ? missing
              : error == ELOOP ? path + ": a link, not read"
                               : Reason(path, error);
    return false;
  }
  file = Descriptor(fd);
  // Looks at the open descriptor, not the path, so what is checked is the very file read later.
  // `file` is already set here: a caller may use it only after true.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = rule == FileRule::kSecret ? missing : path + ": not an ordinary file";
    return false;
  }
  if (!OwnedHere(info)) {
    problem = path + ": belongs to " + OwnerName(info.st_uid) + "; run as " +
              OwnerName(info.st_uid) + " or give it to root";
    return false;
  }
  // A secret may have no bits at all for group and others, a setting just no write bits: mode 0640
  // passes as a setting, but 0640 & 0077 is 0040 and fails as a secret.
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
  return true;
}

bool AddToFile(const Descriptor& file, const std::string& path, std::string_view bytes,
               const std::size_t* cut, std::string& problem) {
  // Cutting comes before writing: the descriptor is open with O_APPEND, so the bytes land at
  // whatever the end is by then.
  if (cut != nullptr && ftruncate(file.fd(), static_cast<off_t>(*cut)) != 0) {
    problem = Reason(path, errno);
    return false;
  }
  while (!bytes.empty()) {
    ssize_t wrote = write(file.fd(), bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      problem = Reason(path, wrote < 0 ? errno : EIO);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  // write may leave the bytes in the system's cache; true is returned only after they have been
  // synced.
  if (fdatasync(file.fd()) != 0) {
    problem = Reason(path, errno);
    return false;
  }
  return true;
}

bool RemoveFile(const std::string& path, std::string& problem) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  problem = Reason(path, errno);
  return false;
}

bool ReadOwnFile(const std::string& path, FileRule rule, std::string& bytes, std::string& problem) {
  Descriptor file;
  return OpenOwnFile(path, rule, file, problem) && ReadAllOf(file.fd(), path, bytes, problem);
}

// Reads until pread gives 0 instead of trusting a size taken beforehand. pread takes its own
// offset, so the descriptor's position neither matters nor moves. After a failure `bytes` may hold
// a part.
bool ReadAllOf(int fd, const std::string& path, std::string& bytes, std::string& problem) {
  bytes.clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = Reason(path, errno);
      return false;
    }
    if (got == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

// Lines that lie within one block are passed on straight from it; one that crosses blocks is
// gathered in `carry`. If a block ends in "ab" and the next is "c\r\nd", the lines are "abc" and,
// at the end, "d". The view given to `line` holds only during that call, since the block and
// `carry` are used again.
bool ReadLinesOf(int fd, const std::string& path,
                 const std::function<void(std::string_view, std::size_t)>& line,
                 std::string& problem) {
  std::string carry;  // a line begun in the last block
  std::vector<char> block(65536);
  std::size_t number = 1;
  off_t at = 0;
  auto give = [&](std::string_view row) {
    // The CR is dropped only once the line is whole, so a CR LF split between two blocks is still
    // taken as one line end.
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    line(row, number++);
  };
  for (;;) {
    ssize_t got = pread(fd, block.data(), block.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = Reason(path, errno);
      return false;
    }
    if (got == 0) break;
    at += got;
    std::string_view text(block.data(), static_cast<std::size_t>(got));
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
      if (carry.empty()) {
        give(text.substr(0, end));
      } else {
        carry.append(text.substr(0, end));
        give(carry);
        carry.clear();
      }
      text.remove_prefix(end + 1);
    }
    carry.append(text);
  }
  // A last line without LF still counts; a file that ends in LF gives no empty line after it.
  if (!carry.empty()) give(carry);
  return true;
}

bool Missing(const std::string& path) {
  struct stat info;
  // lstat sees a link whose target is gone, so that is not missing; nor is a path that fails for
  // another reason, such as a directory that may not be searched.
  return lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

bool ReadStart(const std::string& path, FileRule rule, std::size_t size, std::string& bytes) {
  Descriptor file;
  std::string problem;
  if (!OpenOwnFile(path, rule, file, problem)) return false;
  // The buffer is given its full size first, so after a short read `bytes` still has `size` bytes,
  // the rest NUL; only the return value tells.
  bytes.assign(size, '\0');
  return pread(file.fd(), bytes.data(), size, 0) == static_cast<ssize_t>(size);
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(data_, size_);
}

bool MappedFile::Open(const std::string& path, FileRule rule, std::string& problem) {
  Descriptor file;
  struct stat info;
  if (!OpenOwnFile(path, rule, file, problem)) return false;
  // mmap refuses a length of 0, so an empty file is told apart here with words of its own.
  if (fstat(file.fd(), &info) != 0 || info.st_size <= 0) {
    problem = path + ": empty";
    return false;
  }
  size_ = static_cast<std::size_t>(info.st_size);
  void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.fd(), 0);
  if (mapped == MAP_FAILED) {
    problem = Reason(path, errno);
    size_ = 0;
    return false;
  }
  // The mapping outlives the descriptor, which closes on return; the destructor needs only data_
  // and size_.
  data_ = mapped;
  return true;
}

NewFile::~NewFile() {
  if (fd_ >= 0) close(fd_);
  // temporary_ is empty after a Commit that worked, so only an unfinished file is removed. The
  // directory is closed last because unlinkat needs it.
  if (!temporary_.empty()) unlinkat(directory_, temporary_.c_str(), 0);
  if (directory_ >= 0) close(directory_);
}

bool NewFile::Begin(const std::string& path, std::string& problem) {
  std::size_t slash = path.find_last_of('/');
  parent_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  directory_ = open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_ < 0) {
    problem = Reason(parent_, errno);
    return false;
  }
  std::random_device random;
  for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
    // Lies in the target's own directory, since a rename cannot cross file systems: for "/a/users"
    // it is "/a/.users." and a random number. O_EXCL refuses a name already taken, and only then
    // is another number tried, eight at most.
    temporary_ = "." + name_ + "." + std::to_string(random());
    fd_ = openat(directory_, temporary_.c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    problem = Reason(parent_ + "/" + temporary_, errno);
    // The name may belong to someone else's file here, so it is forgotten lest the destructor
    // remove that file.
    temporary_.clear();
    return false;
  }
  return true;
}

void NewFile::Write(std::string_view bytes) {
  pending_.append(bytes);
  // Gathers small writes into blocks of at least 64 KiB; a failure stays in error_ until Commit.
  if (pending_.size() >= 65536) Flush();
}

bool NewFile::Flush() {
  std::string_view rest = pending_;
  while (fd_ >= 0 && error_ == 0 && !rest.empty()) {
    ssize_t wrote = write(fd_, rest.data(), rest.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error_ = wrote < 0 ? errno : ENOSPC;
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(wrote));
  }
  // Dropped even after an error, so that further writes to a file already lost do not pile up in
  // memory.
  pending_.clear();
  return fd_ >= 0 && error_ == 0;
}

bool NewFile::Commit(std::string& problem) {
  if (fd_ < 0) return false;
  // Synced before the rename, or a crash could leave the final name on a file whose content never
  // reached the disk.
  const bool written = Flush() && fsync(fd_) == 0;
  if (!written && error_ == 0) error_ = errno;
  if (close(fd_) != 0 && written) error_ = errno;
  // Set whatever close returned, so that the destructor does not close the same number again,
  // which may be another file's by then.
  fd_ = -1;
  if (error_ != 0) {
    problem = Reason(parent_ + "/" + temporary_, error_);
    return false;
  }
  // The rename replaces the old file in one step: whoever opens the path gets the old content or
  // the new, never a mixture.
  if (renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0) {
    problem = Reason(parent_ + "/" + name_, errno);
    return false;
  }
  temporary_.clear();
  // The new name is an entry of the directory, so the directory is synced as well as the file.
  fsync(directory_);
  return true;
}

bool FileLock::Take(const std::string& path, int seconds, std::string& problem) {
  file_ = Descriptor(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file_.is_open()) {
    problem = Reason(path, errno);
    return false;
  }
  // An open file description's lock: held by this descriptor alone, freed
  // when it closes, whatever ends the program.
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The lock is tried before the clock is looked at, so 0 seconds means one try; after that it is
  // tried about every 10 ms.
  while (fcntl(file_.fd(), F_OFD_SETLK, &whole) != 0) {
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) ||
        std::chrono::steady_clock::now() >= deadline) {
      problem =
          errno == EAGAIN || errno == EACCES
              ? path + ": still locked by another program after " + std::to_string(seconds) + " s"
              : Reason(path, errno);
      file_ = Descriptor();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  // Filled by position, so the order must stay that of FileIdentity's fields. stat follows a link,
  // so the identity is that of the file it leads to. The nanoseconds can tell apart two edits
  // within one second.
  identity = {
      static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
      static_cast<long long>(info.st_size),         static_cast<long long>(info.st_mtim.tv_sec),
      static_cast<long long>(info.st_mtim.tv_nsec), static_cast<long long>(info.st_ctim.tv_sec),
      static_cast<long long>(info.st_ctim.tv_nsec)};
  return true;
}

}  // namespace korvel::tools::system
