#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos_names.h"
#include "platform/posix/errno_map.h"
#include "platform/posix/posix_platform.h"

namespace korvel {
namespace {

struct SplitName {
  std::string directory;  // "." for the working directory
  std::string base;
};

// DOS names may use backslashes; the directory part is taken as written.
SplitName Split(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Canonical(const std::string& directory) {
  char resolved[PATH_MAX];
  if (realpath(directory.c_str(), resolved) == nullptr) return directory;
  return resolved;
}

std::string Join(const std::string& directory, const std::string& entry) {
  return directory == "/" ? "/" + entry : directory + "/" + entry;
}

// The entry of `directory` whose name equals `base` without regard to case.
// Where several do, the first in byte order, whatever the spelling asked
// for, so that every spelling names the same one file.
bool FindEntry(const std::string& directory, const std::string& base, std::string& entry) {
  // A name in capitals sorts before every other spelling of it, so when it
  // exists it is the one, and the directory need not be read.
  struct stat info;
  std::string upper = DosUpper(base);
  if (lstat(Join(directory, upper).c_str(), &info) == 0) {
    entry = upper;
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
  return found;
}

// DOS's read-only attribute: the owner may not write the file. Root could
// write it all the same; DOS could not, and neither does this program.
bool ReadOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

// A new file beside `target`, hidden so that no pattern matches it.
int CreateBeside(const std::string& directory, std::string& temp_path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = Join(directory, ".korvel-" + std::to_string(getpid()) + "-" +
                                    std::to_string(counter++) + ".new");
    int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

ErrorCode PosixFileSystem::Open(std::string_view name, OpenMode mode, FileHandle& handle,
                                std::string& full_name) {
  FileOperation operation =
      mode == OpenMode::kRead ? FileOperation::kOpenRead : FileOperation::kOpenWrite;
  SplitName split = Split(name);
  if (split.base.empty() || split.base == "." || split.base == ".." ||
      name.find('\0') != std::string_view::npos) {
    return ErrorCode::kBadFileName;
  }
  if (!IsDirectory(split.directory)) return ErrorCode::kPathNotFound;
  std::string entry;
  bool exists = FindEntry(split.directory, split.base, entry);
  if (!exists) {
    if (mode == OpenMode::kRead) return ErrorCode::kFileNotFound;
    entry = DosUpper(split.base);
  }
  std::string path = Join(split.directory, entry);
  // Only an ordinary file is opened: a pipe or a device would block the
  // open or feed it without end, and DOS has neither under a file's name.
  struct stat info;
  if (exists) {
    if (stat(path.c_str(), &info) != 0) return ErrorFromErrno(errno, operation);
    if (!S_ISREG(info.st_mode)) return ErrorCode::kPathFileAccessError;
    if (mode != OpenMode::kRead && (ReadOnly(info) || access(path.c_str(), W_OK) != 0)) {
      return ErrorCode::kPathFileAccessError;
    }
  }
  int fd;
  std::string temp_path;
  if (mode == OpenMode::kReplace) {
    fd = CreateBeside(split.directory, temp_path);
  } else {
    int flags = O_CLOEXEC | O_NONBLOCK;  // what slips past the stat still never waits
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kWrite:
        flags |= O_WRONLY | O_CREAT;
        break;
      default:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    fd = open(path.c_str(), flags, 0666);
  }
  if (fd < 0) return ErrorFromErrno(errno, operation);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return ErrorCode::kPathFileAccessError;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle = fd;
  full_name = Join(Canonical(split.directory), entry);
  if (mode == OpenMode::kReplace) replacing_[fd] = {temp_path, path};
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
  while (!bytes.empty()) {
    ssize_t n = write(handle, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno, FileOperation::kTransfer);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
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
  // On Linux the descriptor is released even when close reports an error.
  ErrorCode code = ErrorCode::kNone;
  if (close(handle) != 0 && errno != EINTR) code = ErrorFromErrno(errno, FileOperation::kTransfer);
  auto replacing = replacing_.find(handle);
  if (replacing == replacing_.end()) return code;
  Replacement files = std::move(replacing->second);
  replacing_.erase(replacing);
  if (code == ErrorCode::kNone) {
    struct stat old;
    if (stat(files.target.c_str(), &old) == 0) chmod(files.temp.c_str(), old.st_mode & 07777);
    if (rename(files.temp.c_str(), files.target.c_str()) == 0) return ErrorCode::kNone;
    code = ErrorFromErrno(errno, FileOperation::kTransfer);
  }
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
  std::string canonical = Canonical(split.directory);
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

ErrorCode PosixFileSystem::Identify(std::string_view name, FileIdentity& identity) {
  SplitName split = Split(name);
  if (!IsDirectory(split.directory)) return ErrorCode::kPathNotFound;
  std::string entry;
  struct stat info;
  if (!FindEntry(split.directory, split.base, entry) ||
      stat(Join(split.directory, entry).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return ErrorCode::kFileNotFound;
  }
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
              static_cast<std::int64_t>(info.st_size),
              static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
  return ErrorCode::kNone;
}

}  // namespace korvel
