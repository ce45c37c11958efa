// SPDX-License-Identifier: MIT
#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/dos_names.h"
#include "platform/posix/errno_map.h"

namespace korvel {

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem() = default;
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  ErrorCode Open(std::string_view name, OpenMode mode, FileHandle& handle,
                 std::string& full_name) override;
  ErrorCode Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& got) override;
  ErrorCode Write(FileHandle handle, std::string_view bytes) override;
  ErrorCode Truncate(FileHandle handle) override;
  ErrorCode Length(FileHandle handle, std::int64_t& length) override;
  ErrorCode Close(FileHandle handle) override;
  void Abandon(FileHandle handle) override;
  ErrorCode Match(std::string_view pattern, std::vector<std::string>& full_names) override;
  ErrorCode Remove(const std::string& full_name) override;
  ErrorCode Identify(std::string_view name, FileIdentity& identity) override;

 private:
  struct Replacement {
    std::string temp;     // written now
    std::string target;   // whose place it takes at Close
    bool target_existed;  // there was a file to swap places with
    bool reused = false;  // temp is an earlier target, written over in place
    std::size_t written = 0;
  };
  ErrorCode OpenReplacement(const std::string& directory, const std::string& path, bool exists,
                            const std::string& entry, FileHandle& handle, std::string& full_name);
  std::string FullName(const std::string& directory, const std::string& entry);
  std::string CanonicalDirectory(const std::string& directory);

  std::map<FileHandle, Replacement> replacing_;
  // By target, the hidden file that held its last content, to be written
  // over for its next replacement; removed when the file system goes.
  std::map<std::string, std::string> spares_;
  std::string working_directory_;  // canonical, once asked for
};

namespace {

struct SplitName {
  std::string directory;  // "." for the working directory
  std::string base;
};

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Join(const std::string& directory, const std::string& entry) {
  return directory == "/" ? "/" + entry : directory + "/" + entry;
}

// The subdirectory of `directory` whose name equals `name` without regard
// to case: the capitals when they name one, else the first in byte order;
// `name` as written when none does.
std::string FindDirectory(const std::string& directory, const std::string& name) {
  std::string upper = DosUpper(name);
  if (IsDirectory(Join(directory, upper))) return upper;
  std::string found;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* item = readdir(dir)) {
      std::string_view item_name = item->d_name;
      if (SameDosName(item_name, name) && (found.empty() || item_name < found) &&
          IsDirectory(Join(directory, std::string(item_name)))) {
        found = item_name;
      }
    }
    closedir(dir);
  }
  return found.empty() ? name : found;
}

// Each component of a directory found as DOS finds it, whatever its case,
// so that the capitals that DOS names are written in find a directory
// spelt in small letters.
std::string ResolveDirectory(const std::string& path) {
  std::string resolved = path.starts_with('/') ? "/" : ".";
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(at, end - at);
    at = end + 1;
    if (component.empty() || component == ".") continue;
    resolved = Join(resolved, component == ".." ? component : FindDirectory(resolved, component));
  }
  return resolved;
}

// DOS names may use backslashes; each directory component matches without
// regard to case.
SplitName Split(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {ResolveDirectory(slash == 0 ? "/" : path.substr(0, slash)), path.substr(slash + 1)};
}

std::string Canonical(const std::string& directory) {
  char resolved[PATH_MAX];
  if (realpath(directory.c_str(), resolved) == nullptr) return directory;
  return resolved;
}

// The entry of `directory` whose name equals `base` without regard to case.
// Where several do, the first in byte order, whatever the spelling asked
// for, so that every spelling names the same one file. `info`, when
// given, is what lstat tells of it.
bool FindEntry(const std::string& directory, const std::string& base, std::string& entry,
               struct stat* info = nullptr) {
  // A name in capitals sorts before every other spelling of it, so when it
  // exists it is the one, and the directory need not be read.
  struct stat upper_info;
  std::string upper = DosUpper(base);
  if (lstat(Join(directory, upper).c_str(), &upper_info) == 0) {
    entry = upper;
    if (info != nullptr) *info = upper_info;
    return true;
  }
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* item = readdir(dir)) {
    std::string_view item_name = item->d_name;
    if (SameDosName(item_name, base) && (!found || item_name < entry)) {
      entry = item_name;
      found = true;
    }
  }
  closedir(dir);
  if (found && info != nullptr && lstat(Join(directory, entry).c_str(), info) != 0) return false;
  return found;
}

// DOS's read-only attribute: the owner may not write the file. Root could
// write it all the same; DOS could not, and neither does this program.
bool ReadOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

// A replacement's name: hidden so that no pattern matches it, and naming
// the process that writes it.
constexpr std::string_view kReplacementStart = ".korvel-", kReplacementEnd = ".new";

// The process a replacement's name names; 0 when it is no such name.
pid_t ReplacementWriter(std::string_view name) {
  if (!name.starts_with(kReplacementStart) || !name.ends_with(kReplacementEnd)) return 0;
  name.remove_prefix(kReplacementStart.size());
  std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos) return 0;
  long long pid = 0;
  for (char digit : name.substr(0, dash)) {
    if (digit < '0' || digit > '9' || pid > 1 << 30) return 0;
    pid = pid * 10 + (digit - '0');
  }
  return static_cast<pid_t>(pid);
}

// A new file beside `target`, hidden so that no pattern matches it.
int CreateBeside(const std::string& directory, std::string& temp_path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = Join(directory, std::string(kReplacementStart) + std::to_string(getpid()) + "-" +
                                    std::to_string(counter++) + std::string(kReplacementEnd));
    int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

ErrorCode PosixFileSystem::Open(std::string_view name, OpenMode mode, FileHandle& handle,
                                std::string& full_name) {
  const bool reading = mode == OpenMode::kRead || mode == OpenMode::kReadPlain;
  FileOperation operation = reading ? FileOperation::kOpenRead : FileOperation::kOpenWrite;
  SplitName split = Split(name);
  if (split.base.empty() || split.base == "." || split.base == ".." ||
      name.find('\0') != std::string_view::npos) {
    return ErrorCode::kBadFileName;
  }
  // The working directory is there: what the program was started in.
  if (split.directory != "." && !IsDirectory(split.directory)) return ErrorCode::kPathNotFound;
  std::string entry;
  struct stat info;
  bool exists = FindEntry(split.directory, split.base, entry, &info);
  if (!exists) {
    if (reading) return ErrorCode::kFileNotFound;
    entry = DosUpper(split.base);
  }
  std::string path = Join(split.directory, entry);
  // Only an ordinary file is opened: a pipe or a device would block the
  // open or feed it without end, and DOS has neither under a file's name.
  // Nor has DOS links: a file is never written through one, which would
  // write wherever it points, nor replaced, which would put a file in the
  // link's place.
  if (exists) {
    if (S_ISLNK(info.st_mode)) {
      if (mode != OpenMode::kRead) return ErrorCode::kPathFileAccessError;
      if (stat(path.c_str(), &info) != 0) return ErrorFromErrno(errno, operation);
    }
    if (!S_ISREG(info.st_mode)) return ErrorCode::kPathFileAccessError;
    // The owner's write bit says it for the owner; for anyone else the
    // system is asked.
    if (!reading &&
        (ReadOnly(info) || (info.st_uid != geteuid() && access(path.c_str(), W_OK) != 0))) {
      return ErrorCode::kPathFileAccessError;
    }
  }
  if (mode == OpenMode::kReplace)
    return OpenReplacement(split.directory, path, exists, entry, handle, full_name);
  // What slips past the checks above still never waits, nor follows a
  // link made since.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case OpenMode::kRead:
      flags |= O_RDONLY;
      break;
    case OpenMode::kReadPlain:
      flags |= O_RDONLY | O_NOFOLLOW;
      break;
    case OpenMode::kWrite:
      flags |= O_WRONLY | O_CREAT | O_NOFOLLOW;
      break;
    case OpenMode::kAppend:
      flags |= O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
      break;
    default:
      flags |= O_RDWR | O_CREAT | O_NOFOLLOW;
      break;
  }
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return ErrorFromErrno(errno, operation);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return ErrorCode::kPathFileAccessError;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle = fd;
  full_name = FullName(split.directory, entry);
  return ErrorCode::kNone;
}

std::string PosixFileSystem::CanonicalDirectory(const std::string& directory) {
  if (directory != ".") return Canonical(directory);
  if (working_directory_.empty()) working_directory_ = Canonical(".");
  return working_directory_;
}

std::string PosixFileSystem::FullName(const std::string& directory, const std::string& entry) {
  return Join(CanonicalDirectory(directory), entry);
}

// A replacement is written beside its target and takes the target's place
// at Close. The first time a name is replaced in a run the new file is
// made; it then swaps places with the target, and the old target, now
// under the replacement's hidden name, is written over in place for the
// next replacement of that name: no write frees the blocks of a file, which
// a file system mounted with discard waits for on every free.
ErrorCode PosixFileSystem::OpenReplacement(const std::string& directory, const std::string& path,
                                           bool exists, const std::string& entry,
                                           FileHandle& handle, std::string& full_name) {
  Replacement replacement{"", path, exists};
  int fd = -1;
  if (auto spare = spares_.find(path); spare != spares_.end()) {
    replacement.temp = spare->second;
    spares_.erase(spare);
    fd = open(replacement.temp.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat info;
    // Only what this process made and nobody linked to is written over.
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
                    info.st_uid != geteuid())) {
      close(fd);
      fd = -1;
    }
    if (fd >= 0) {
      replacement.reused = true;
    } else {
      unlink(replacement.temp.c_str());
    }
  }
  if (fd < 0) fd = CreateBeside(directory, replacement.temp);
  if (fd < 0) return ErrorFromErrno(errno, FileOperation::kOpenWrite);
  handle = fd;
  full_name = FullName(directory, entry);
  replacing_[fd] = std::move(replacement);
  return ErrorCode::kNone;
}

ErrorCode PosixFileSystem::Read(FileHandle handle, char* buffer, std::size_t size,
                                std::size_t& got) {
  for (;;) {
    ssize_t n = read(handle, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return ErrorCode::kNone;
    }
    if (errno != EINTR) return ErrorFromErrno(errno, FileOperation::kTransfer);
  }
}

ErrorCode PosixFileSystem::Write(FileHandle handle, std::string_view bytes) {
  const std::size_t size = bytes.size();
  while (!bytes.empty()) {
    ssize_t n = write(handle, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno, FileOperation::kTransfer);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (auto replacing = replacing_.find(handle); replacing != replacing_.end()) {
    replacing->second.written += size;
  }
  return ErrorCode::kNone;
}

ErrorCode PosixFileSystem::Truncate(FileHandle handle) {
  if (ftruncate(handle, 0) != 0 || lseek(handle, 0, SEEK_SET) < 0) {
    return ErrorFromErrno(errno, FileOperation::kTransfer);
  }
  return ErrorCode::kNone;
}

ErrorCode PosixFileSystem::Length(FileHandle handle, std::int64_t& length) {
  struct stat info;
  if (fstat(handle, &info) != 0) return ErrorFromErrno(errno, FileOperation::kTransfer);
  length = info.st_size;
  return ErrorCode::kNone;
}

ErrorCode PosixFileSystem::Close(FileHandle handle) {
  auto replacing = replacing_.find(handle);
  if (replacing == replacing_.end()) {
    // On Linux the descriptor is released even when close reports an error.
    if (close(handle) != 0 && errno != EINTR)
      return ErrorFromErrno(errno, FileOperation::kTransfer);
    return ErrorCode::kNone;
  }
  Replacement files = std::move(replacing->second);
  replacing_.erase(replacing);
  ErrorCode code = ErrorCode::kNone;
  // A file written over in place ends where this content ends.
  if (files.reused && ftruncate(handle, static_cast<off_t>(files.written)) != 0) {
    code = ErrorFromErrno(errno, FileOperation::kTransfer);
  }
  if (close(handle) != 0 && errno != EINTR && code == ErrorCode::kNone) {
    code = ErrorFromErrno(errno, FileOperation::kTransfer);
  }
  if (code != ErrorCode::kNone) {
    unlink(files.temp.c_str());
    return code;
  }
  if (files.target_existed && !files.reused) {
    // A new file takes on the permissions of the one it replaces; a file
    // written over in place was that one, or its predecessor, already.
    struct stat old;
    if (stat(files.target.c_str(), &old) == 0) chmod(files.temp.c_str(), old.st_mode & 07777);
  }
  if (files.target_existed && renameat2(AT_FDCWD, files.temp.c_str(), AT_FDCWD,
                                        files.target.c_str(), RENAME_EXCHANGE) == 0) {
    spares_[files.target] = files.temp;  // the old target, for the next time
    return ErrorCode::kNone;
  }
  if (rename(files.temp.c_str(), files.target.c_str()) == 0) return ErrorCode::kNone;
  code = ErrorFromErrno(errno, FileOperation::kTransfer);
  unlink(files.temp.c_str());
  return code;
}

void PosixFileSystem::Abandon(FileHandle handle) {
  close(handle);
  auto replacing = replacing_.find(handle);
  if (replacing == replacing_.end()) return;
  unlink(replacing->second.temp.c_str());
  replacing_.erase(replacing);
}

PosixFileSystem::~PosixFileSystem() {
  for (const auto& [target, spare] : spares_) unlink(spare.c_str());
}

ErrorCode PosixFileSystem::Match(std::string_view pattern, std::vector<std::string>& full_names) {
  SplitName split = Split(pattern);
  std::vector<std::string> entries;
  if (!HasWildcards(split.base)) {
    std::string entry;
    if (FindEntry(split.directory, split.base, entry)) entries.push_back(entry);
  } else {
    DIR* dir = opendir(split.directory.c_str());
    if (dir == nullptr) return ErrorCode::kFileNotFound;
    while (dirent* item = readdir(dir)) {
      if (DosPatternMatches(split.base, item->d_name)) entries.emplace_back(item->d_name);
    }
    closedir(dir);
  }
  if (entries.empty()) return ErrorCode::kFileNotFound;
  const std::string canonical = CanonicalDirectory(split.directory);
  std::vector<std::string> found;
  for (const std::string& entry : entries) {
    if (entry.empty() || entry[0] == '.') continue;
    struct stat info;
    if (stat(Join(split.directory, entry).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    found.push_back(Join(canonical, entry));
  }
  if (found.empty()) return ErrorCode::kFileNotFound;
  std::sort(found.begin(), found.end());
  full_names = std::move(found);
  return ErrorCode::kNone;
}

ErrorCode PosixFileSystem::Remove(const std::string& full_name) {
  struct stat info;
  if (stat(full_name.c_str(), &info) != 0) return ErrorFromErrno(errno, FileOperation::kDelete);
  if (ReadOnly(info)) return ErrorCode::kPathFileAccessError;
  if (unlink(full_name.c_str()) != 0) return ErrorFromErrno(errno, FileOperation::kDelete);
  return ErrorCode::kNone;
}

void RemoveAbandonedReplacements() {
  DIR* dir = opendir(".");
  if (dir == nullptr) return;
  while (dirent* item = readdir(dir)) {
    if (ReplacementWriter(item->d_name) > 0) unlink(item->d_name);
  }
  closedir(dir);
}

ErrorCode PosixFileSystem::Identify(std::string_view name, FileIdentity& identity) {
  SplitName split = Split(name);
  if (split.directory != "." && !IsDirectory(split.directory)) return ErrorCode::kPathNotFound;
  std::string entry;
  struct stat info;
  if (!FindEntry(split.directory, split.base, entry, &info) ||
      (S_ISLNK(info.st_mode) && stat(Join(split.directory, entry).c_str(), &info) != 0) ||
      !S_ISREG(info.st_mode)) {
    return ErrorCode::kFileNotFound;
  }
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
              static_cast<std::int64_t>(info.st_size),
              static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
  return ErrorCode::kNone;
}

std::unique_ptr<FileSystem> MakePosixFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace korvel
