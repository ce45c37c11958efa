// SPDX-License-Identifier: MIT
#include "maildir/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos_names.h"

namespace korvel::tools::maildir {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

Directory ReadDirectory(int fd) {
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
  std::vector<std::string> parts;
  if (!Components(relative, parts)) {
    at = std::string(relative);
    error = EXDEV;
    return Step::kLink;
  }
  at.clear();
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
    if (maildir.compare(0, base.size(), base) != 0 ||
        (maildir.size() > base.size() && maildir[base.size()] != '/')) {
      return false;
    }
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

}  // namespace korvel::tools::maildir
