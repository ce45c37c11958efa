// SPDX-License-Identifier: MIT
#include "platform/posix/posix_outside_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace korvel {
namespace {

// Writes files so that the named path shows either its old content or the complete new one. Create
// opens a temporary file in the target's own directory, Write fills it, and Commit syncs it and
// renames it over the target. The first write error stays in error_, turns later writes into
// no-ops and is told by Commit. A new file destroyed without a successful Commit takes its
// temporary with it.
std::string Why(const std::string& path, int error) { return path + ": " + std::strerror(error); }

// The directory a path's file stands in, for its new file and its sync.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "out/run.txt" gives "out", while "/run.txt" gives "/", because the part before its slash is
  // empty.
  return slash == 0 ? "/" : path.substr(0, slash);
}

class PosixNewFile : public NewFile {
 public:
  PosixNewFile(std::string path, std::string temporary, int fd)
      : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd) {}
  ~PosixNewFile() override {
    if (fd_ >= 0) close(fd_);
    // After a successful rename the temporary name no longer belongs to this object.
    if (!committed_) unlink(temporary_.c_str());
  }
  void Write(std::string_view bytes) override {
    while (error_ == 0 && !bytes.empty()) {
      const ssize_t written = write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno != EINTR) error_ = errno;
        continue;
      }
      // write may take fewer bytes than offered: if it takes 4096 of 10000, the loop goes on with
      // the remaining 5904.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  bool Commit(std::string& problem) override {
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (error_ == 0 && fsync(fd_) != 0) error_ = errno;
    // Closes even after an earlier error, but keeps that error as the one reported. The -1 stops
    // the destructor from closing a number that may since belong to another file.
    if (close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    if (error_ != 0) {
      problem = Why(path_, error_);
      return false;
    }
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
      problem = Why(path_, errno);
      return false;
    }
    committed_ = true;
    // The rename itself reaches the disk with the directory.
    const int directory = open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
      fsync(directory);
      close(directory);
    }
    return true;
  }

 private:
  std::string path_, temporary_;
  int fd_;
  int error_ = 0;
  bool committed_ = false;
};

class PosixOutsideFiles : public OutsideFiles {
 public:
  std::unique_ptr<NewFile> Create(const std::string& path, std::string& problem) override {
    if (path.empty() || path.back() == '/') {
      problem = Why(path, EISDIR);
      return nullptr;
    }
    // Beside the named file, hidden, under a name no other run takes.
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // "out/run.txt" becomes "out/.run.txt.korvel-XXXXXX". The same directory keeps both names on
    // one file system, which rename needs.
    std::string temporary = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." +
                            base + ".korvel-XXXXXX";
    // mkostemp writes its chosen letters over the X's, so it needs a writable, terminated buffer.
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      problem = Why(path, errno);
      return nullptr;
    }
    // mkostemp makes it its owner's alone; the file gets what the umask
    // gives a new file, as one the shell wrote would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return std::make_unique<PosixNewFile>(path, std::string(name.data()), fd);
  }

  bool MakeDirectory(const std::string& path, std::string& problem) override {
    if (mkdir(path.c_str(), 0700) == 0) return true;
    // Saved here because stat may overwrite errno. An existing directory counts as success, and
    // any other existing file is reported as ENOTDIR.
    const int error = errno;
    struct stat status;
    if (error == EEXIST && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return true;
    problem = Why(path, error == EEXIST ? ENOTDIR : error);
    return false;
  }
};

}  // namespace

std::unique_ptr<OutsideFiles> MakePosixOutsideFiles() {
  return std::make_unique<PosixOutsideFiles>();
}

std::string PosixHostName() {
  // Zero filling and the size less one keep the name terminated even if it is cut short.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string PosixWorkingDirectory() {
  std::vector<char> path(PATH_MAX);
  if (getcwd(path.data(), path.size()) == nullptr) return "";
  return path.data();
}

}  // namespace korvel
