/*
 * Gives DOS-style file access on a case-sensitive file system, with the POSIX descriptor itself as
 * the handle. Open splits a name into directory and entry, looks the entry up without regard to
 * case, and returns a handle for the transfer methods together with the file's full name. Match
 * yields full names of the same form, which Remove uses exactly as given. Failed system calls are
 * mostly translated by ErrorFromErrno, which is also told the kind of operation.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos_names.h"
#include "platform/errno_map.h"
#include "platform/posix_platform.h"

namespace korvel {
namespace {

struct SplitName {
  std::string directory;  // "." for the working directory
  std::string base;
};

// DOS names may use backslashes; the directory part is taken as written.
SplitName Split(std::string_view name) {
  // "DATA\LOG.TXT" gives "DATA" and "LOG.TXT", and "\LOG.TXT" gives "/" and "LOG.TXT". A trailing
  // slash leaves base empty, which Open rejects.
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
  // A directory that cannot be resolved keeps its given spelling, so callers always get a usable
  // string.
  if (realpath(directory.c_str(), resolved) == nullptr) return directory;
  return resolved;
}

std::string Join(const std::string& directory, const std::string& entry) {
  // The root already ends in a slash, so adding another would give "//entry".
  return directory == "/" ? "/" + entry : directory + "/" + entry;
}

// The entry of `directory` whose name equals `base` without regard to case.
// An exact spelling wins; otherwise the first in name order, so that the
// choice is the same on every run.
bool FindEntry(const std::string& directory, const std::string& base, std::string& entry) {
  // A directory that cannot be read counts as holding no match, and entry is set only when the
  // result is true.
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> candidates;
  while (dirent* item = readdir(dir)) {
    std::string_view item_name = item->d_name;
    if (item_name == base) {
      closedir(dir);
      entry = base;
      return true;
    }
    if (SameDosName(item_name, base)) candidates.emplace_back(item_name);
  }
  closedir(dir);
  if (candidates.empty()) return false;
  // Comparison is by bytes, so for "LOG.TXT" the entry "Log.txt" wins over "log.txt".
  entry = *std::min_element(candidates.begin(), candidates.end());
  return true;
}

}  // namespace

ErrorCode PosixFileSystem::Open(std::string_view name, OpenMode mode, FileHandle& handle,
                                std::string& full_name) {
  FileOperation operation =
      mode == OpenMode::kRead ? FileOperation::kOpenRead : FileOperation::kOpenWrite;
  SplitName split = Split(name);
  // An embedded null would end the path early at c_str() and open a different file from the one
  // named.
  if (split.base.empty() || split.base == "." || split.base == ".." ||
      name.find('\0') != std::string_view::npos) {
    return ErrorCode::kBadFileName;
  }
  if (!IsDirectory(split.directory)) return ErrorCode::kPathNotFound;
  std::string entry;
  bool exists = FindEntry(split.directory, split.base, entry);
  if (!exists) {
    if (mode == OpenMode::kRead) return ErrorCode::kFileNotFound;
    // A new file gets an upper-case name: "report.txt" creates "REPORT.TXT". An existing file
    // keeps its own spelling.
    entry = DosUpper(split.base);
  }
  std::string path = Join(split.directory, entry);
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead:
      flags |= O_RDONLY;
      break;
    case OpenMode::kWrite:
      // There is no O_TRUNC here: old content stays until the caller uses Truncate. Both this mode
      // and kProbe create a missing file.
      flags |= O_WRONLY | O_CREAT;
      break;
    case OpenMode::kProbe:
      flags |= O_RDWR | O_CREAT;
      break;
  }
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return ErrorFromErrno(errno, operation);
  struct stat info;
  // fstat asks about the descriptor, so the check concerns the very file that was opened, even if
  // the name has changed hands since.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return ErrorCode::kPathFileAccessError;  // a directory's or a device's name
  }
  // The outputs are set only on success, and from here the caller must close the handle.
  handle = fd;
  full_name = Join(Canonical(split.directory), entry);
  return ErrorCode::kNone;
}

ErrorCode PosixFileSystem::Read(FileHandle handle, char* buffer, std::size_t size,
                                std::size_t& got) {
  for (;;) {
    ssize_t n = read(handle, buffer, size);
    if (n >= 0) {
      // Can be less than size; for a nonzero size, 0 means the end of the file.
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
    // After a short write the loop continues with the rest, so kNone means that every byte was
    // accepted.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ErrorCode::kNone;
}

ErrorCode PosixFileSystem::Truncate(FileHandle handle) {
  // ftruncate leaves the offset alone. Without the seek, a write after truncating at offset 100
  // would start there and leave 100 zero bytes before it.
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

// An interrupted close counts as success and is not repeated, since the number could already
// belong to another file.
ErrorCode PosixFileSystem::Close(FileHandle handle) {
  // On Linux the descriptor is released even when close reports an error.
  if (close(handle) != 0 && errno != EINTR) {
    return ErrorFromErrno(errno, FileOperation::kTransfer);
  }
  return ErrorCode::kNone;
}

ErrorCode PosixFileSystem::Match(std::string_view pattern, std::vector<std::string>& full_names) {
  // Only the last part may hold a pattern; the directory is opened as spelled.
  SplitName split = Split(pattern);
  DIR* dir = opendir(split.directory.c_str());
  if (dir == nullptr) return ErrorCode::kFileNotFound;
  std::string canonical = Canonical(split.directory);
  std::vector<std::string> found;
  while (dirent* item = readdir(dir)) {
    std::string entry = item->d_name;
    // Passes over "." and ".." along with hidden files, which a pattern therefore never finds.
    if (entry.empty() || entry[0] == '.') continue;
    if (!DosPatternMatches(split.base, entry)) continue;
    struct stat info;
    // stat follows links, so a link to a regular file matches. Directories and entries that
    // vanished meanwhile are left out.
    if (stat(Join(split.directory, entry).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    found.push_back(Join(canonical, entry));
  }
  closedir(dir);
  if (found.empty()) return ErrorCode::kFileNotFound;
  // readdir promises no order, so sorting makes the result repeatable. With no match, full_names
  // keeps its previous content.
  std::sort(found.begin(), found.end());
  full_names = std::move(found);
  return ErrorCode::kNone;
}

ErrorCode PosixFileSystem::Remove(const std::string& full_name) {
  // DOS refuses to delete a read-only file; here that is one whose owner may
  // not write it (root could unlink it, DOS could not).
  struct stat info;
  if (stat(full_name.c_str(), &info) != 0) return ErrorFromErrno(errno, FileOperation::kDelete);
  // unlink looks at the directory's permissions, not the file's, so the mode is tested here: 0444
  // is refused, 0644 goes on.
  if ((info.st_mode & S_IWUSR) == 0) return ErrorCode::kPathFileAccessError;
  if (unlink(full_name.c_str()) != 0) return ErrorFromErrno(errno, FileOperation::kDelete);
  return ErrorCode::kNone;
}

}  // namespace korvel
