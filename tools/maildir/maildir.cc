#include "maildir/maildir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/listing.h"
#include "platform/dos_names.h"

namespace korvel::tools {
namespace {

std::string Reason(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result(real);
  std::free(real);
  return result;
}

// The size a message file's name gives, as ",S=<bytes>" before its info.
bool SizeInName(const char* name, long long& size) {
  const char* at = std::strstr(name, ",S=");
  if (at == nullptr) return false;
  const char* info = std::strchr(name, ':');
  if (info != nullptr && info < at) return false;
  size = 0;
  const char* digit = at + 3;
  if (*digit < '0' || *digit > '9') return false;
  for (; *digit >= '0' && *digit <= '9'; ++digit) {
    if (size > (LLONG_MAX - 9) / 10) return false;
    size = size * 10 + (*digit - '0');
  }
  return *digit == '\0' || *digit == ',' || *digit == ':';
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// A name for a new message that no other delivery takes: the time to the
// microsecond, the process, a count within it and the host, as the
// Maildir rules have it, with the size for the walks.
std::string UniqueName(std::size_t size) {
  static unsigned deliveries = 0;
  struct timeval now;
  gettimeofday(&now, nullptr);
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
  return std::to_string(now.tv_sec) + ".M" + std::to_string(now.tv_usec) + "P" +
         std::to_string(getpid()) + "Q" + std::to_string(++deliveries) + "." + safe_host +
         ",S=" + std::to_string(size);
}

bool Chown(const std::string& path, Owner owner) {
  if (geteuid() != 0 || owner.uid < 0) return true;
  return lchown(path.c_str(), static_cast<uid_t>(owner.uid),
                static_cast<gid_t>(owner.gid < 0 ? -1 : owner.gid)) == 0;
}

// Makes `path` and its missing parents, each owned by `owner`.
bool MakeDirectories(const std::string& path, Owner owner, std::string& problem) {
  if (path.empty() || IsDirectory(path)) return true;
  std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 &&
      !MakeDirectories(path.substr(0, slash), owner, problem)) {
    return false;
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = Reason(path, errno);
    return false;
  }
  if (!Chown(path, owner)) {
    problem = Reason(path, errno);
    return false;
  }
  return true;
}

}  // namespace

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

bool ReadWholeFile(const std::string& path, bool no_link, std::string& bytes,
                   std::string& problem) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (no_link ? O_NOFOLLOW : 0));
  if (fd < 0) {
    problem = errno == ELOOP ? path + ": a link, not read" : Reason(path, errno);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    problem = path + ": not an ordinary file";
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = Reason(path, errno);
      close(fd);
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return true;
}

MaildirWalk::MaildirWalk(const std::string& boundary)
    : given_(boundary), boundary_(RealPath(boundary)) {}

bool MaildirWalk::Inside(const std::string& path) const {
  // Below the boundary as named, through no link and no "..": inside,
  // without resolving the whole path.
  if (path.size() > given_.size() && path.compare(0, given_.size(), given_) == 0 &&
      path[given_.size()] == '/') {
    bool plain = true;
    for (std::size_t at = given_.size(); plain && at < path.size();) {
      std::size_t next = path.find('/', at + 1);
      if (next == std::string::npos) next = path.size();
      std::string_view part(path.data() + at + 1, next - at - 1);
      struct stat info;
      plain = part != ".." &&
              (part.empty() || part == "." ||
               (lstat(path.substr(0, next).c_str(), &info) == 0 && !S_ISLNK(info.st_mode)));
      at = next;
    }
    if (plain) return true;
  }
  std::string real = RealPath(path);
  if (real.empty() || boundary_.empty()) return false;
  return real == boundary_ || (real.compare(0, boundary_.size(), boundary_) == 0 &&
                               (boundary_ == "/" || real[boundary_.size()] == '/'));
}

MaildirWalk::State MaildirWalk::Check(const std::string& maildir, std::string& problem) const {
  struct stat info;
  if (lstat(maildir.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      // Absent, unless a parent is a link that leaves the store.
      std::string parent = maildir.substr(0, maildir.find_last_of('/'));
      if (parent.empty() || parent == maildir || !IsDirectory(parent) || Inside(parent)) {
        return State::kAbsent;
      }
      problem = maildir + ": lies behind a link that leaves the store";
      return State::kBroken;
    }
    problem = Reason(maildir, errno);
    return State::kBroken;
  }
  if (!Inside(maildir)) {
    problem = maildir + ": a link that leaves the store, not followed";
    return State::kBroken;
  }
  if (!IsDirectory(maildir)) {
    problem = maildir + ": not a directory";
    return State::kBroken;
  }
  for (const char* part : {"tmp", "new", "cur"}) {
    if (!IsDirectory(maildir + "/" + part)) {
      problem = maildir + ": not a Maildir, it has no " + part + "/";
      return State::kBroken;
    }
  }
  return State::kSound;
}

bool MaildirWalk::Count(const std::string& folder, const std::time_t* old_before,
                        FolderCount& count, std::vector<std::string>& problems,
                        std::vector<std::string>& notes) const {
  for (const char* part : {"cur", "new"}) {
    std::string path = folder + "/" + part;
    Directory dir{opendir(path.c_str())};
    if (!dir) {
      if (errno == ENOENT) continue;
      problems.push_back(Reason(path, errno));
      return false;
    }
    int fd = dirfd(dir.get());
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
      if (type == DT_UNKNOWN) {
        if (!look(AT_SYMLINK_NOFOLLOW)) continue;
        type = S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_DIR;
      }
      if (type == DT_LNK) {
        if (!Inside(path + "/" + name)) {
          problems.push_back(path + "/" + name + ": a link that leaves the store, not counted");
          continue;
        }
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
      if ((in_new ? info_part != nullptr
                  : info_part == nullptr || (std::strncmp(info_part, ":2,", 3) != 0 &&
                                             std::strncmp(info_part, ":1,", 3) != 0)) ||
          (!sized && std::strstr(name, ",S=") != nullptr)) {
        notes.push_back(path + "/" + name + ": a name outside the Maildir rules, counted");
      }
      if ((!sized || old_before != nullptr) && !have_info && !look(AT_SYMLINK_NOFOLLOW)) {
        continue;  // gone since the directory was read
      }
      if (!sized) size = info.st_size;
      ++count.messages;
      count.bytes = SaturatingSum(count.bytes, size);
      if (old_before != nullptr && info.st_mtime < *old_before) ++count.old;
    }
    if (errno != 0) {
      problems.push_back(Reason(path, errno));
      return false;
    }
  }
  return true;
}

std::vector<std::string> MaildirWalk::Folders(const std::string& maildir, bool fs_layout) const {
  std::vector<std::string> folders = {maildir};
  std::vector<std::string> pending = {maildir};
  for (std::size_t depth = 0; !pending.empty() && depth < 16; ++depth) {
    std::vector<std::string> deeper;
    for (const std::string& parent : pending) {
      Directory dir{opendir(parent.c_str())};
      if (!dir) continue;
      std::vector<std::string> found;
      while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (fs_layout ? (name[0] == '.' || name == "cur" || name == "new" || name == "tmp")
                      : name[0] != '.') {
          continue;
        }
        std::string path = parent + "/" + name;
        // A directory read from a directory of the store is in the store;
        // only a link (or a name the system does not type) needs looking at.
        if (entry->d_type != DT_DIR && (!IsDirectory(path) || !Inside(path))) continue;
        found.push_back(std::move(path));
      }
      std::sort(found.begin(), found.end());
      for (std::string& path : found) {
        if (fs_layout) deeper.push_back(path);
        // A directory without cur/ and new/ (a parent of folders) counts
        // nothing: Count passes over what is missing.
        folders.push_back(std::move(path));
      }
    }
    pending = std::move(deeper);
  }
  return folders;
}

std::string MaildirWalk::FindFolder(const std::string& maildir,
                                    const std::vector<std::string>& names, bool fs_layout) const {
  for (const std::string& name : names) {
    std::string path = maildir + "/";
    if (fs_layout) {
      path += name;
    } else {
      path += ".";
      for (char c : name) path += c == '/' ? '.' : c;
    }
    if (IsDirectory(path) && Inside(path)) return path;
  }
  return "";
}

bool DeliverIntoMaildir(const std::string& maildir, const std::string& message, Owner owner,
                        std::string& problem) {
  struct stat info;
  if (lstat(maildir.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      problem = Reason(maildir, errno);
      return false;
    }
    for (const char* part : {"", "/tmp", "/new", "/cur"}) {
      if (!MakeDirectories(maildir + part, owner, problem)) return false;
    }
  }
  // From here on through descriptors, never a name again: a Maildir's
  // owner may swap tmp/ or new/ for a link while a delivery runs as root,
  // and a delivery must not follow it.
  Descriptor home{open(maildir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  Descriptor tmp{home.fd < 0 ? -1 : openat(home.fd, "tmp", kDirectoryFlags)};
  Descriptor fresh{home.fd < 0 ? -1 : openat(home.fd, "new", kDirectoryFlags)};
  if (home.fd < 0 || tmp.fd < 0 || fresh.fd < 0 || fstat(home.fd, &info) != 0) {
    problem = Reason(maildir, errno);
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = UniqueName(message.size());
    int fd =
        openat(tmp.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      problem = Reason(maildir + "/tmp/" + name, errno);
      return false;
    }
    bool written = WriteAll(fd, message) && fsync(fd) == 0;
    int error = errno;
    if (written && geteuid() == 0 && fchown(fd, info.st_uid, info.st_gid) != 0) {
      written = false, error = errno;
    }
    if (close(fd) != 0 && written) written = false, error = errno;
    if (!written) {
      unlinkat(tmp.fd, name.c_str(), 0);
      problem = Reason(maildir + "/tmp/" + name, error);
      return false;
    }
    // A link never replaces a message of that name; the temporary name
    // goes whatever happens.
    int linked = linkat(tmp.fd, name.c_str(), fresh.fd, name.c_str(), 0);
    error = errno;
    unlinkat(tmp.fd, name.c_str(), 0);
    if (linked == 0) {
      fsync(fresh.fd);
      return true;
    }
    if (error != EEXIST) {
      problem = Reason(maildir + "/new/" + name, error);
      return false;
    }
  }
  problem = maildir + ": no unique name for the message";
  return false;
}

bool DeliverByCommand(const std::vector<std::string>& command, const std::string& message,
                      std::string& problem) {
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
    dup2(feed[0], 0);
    // Its own output must not mix into a listing or korvel's console.
    dup2(2, 1);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  close(feed[0]);
  struct sigaction ignore = {}, before;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  bool fed = WriteAll(feed[1], message);
  close(feed[1]);
  sigaction(SIGPIPE, &before, nullptr);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && fed) return true;
  problem =
      command[0] + (WIFEXITED(status) ? " exited with status " + std::to_string(WEXITSTATUS(status))
                                      : " ended by signal " + std::to_string(WTERMSIG(status)));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) problem = command[0] + ": cannot be run";
  return false;
}

}  // namespace korvel::tools
