#ifndef KORVEL_TOOLS_MAILDIR_DISK_H_
#define KORVEL_TOOLS_MAILDIR_DISK_H_

// Reaching a store's files and directories. Every directory below a
// boundary (the store's root, or the user's home) is reached from the
// boundary's descriptor one component at a time, and no link among them
// is followed: a Maildir's owner may swap any of them for a link while a
// root program runs, and the program must not follow it out of the store.
// The store's own files (settings, user directory, secret) are read
// through one descriptor after checking, on it, who may have changed them.
//
// This room is for Unix stores only and speaks POSIX directly.

#include <dirent.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::tools::maildir {

// An open descriptor (a directory, a file, a pipe's end), closed with its
// owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// `path` with each component that does not exist as named found without
// regard to case (the first such in byte order): korvel passes the data
// path in capitals.
std::string FindWithoutCase(const std::string& path);

// Who may have replaced a file of the store's settings: the file and the
// directory it lies in.
enum class FileRule {
  kSetting,  // writable by its owner alone, the owner this user or root
  kSecret,   // readable by its owner alone, the owner this user or root
};

// Reads the ordinary file at `path` through one descriptor, opened without
// following a link, after checking on that descriptor who may have changed
// it (`rule`) and that the directory it lies in may be written by no one
// but its owner, this user or root (else its owner could replace the file
// between any check and the read). False with the reason in `problem`.
bool ReadOwnFile(const std::string& path, FileRule rule, std::string& bytes, std::string& problem);

// "path: the system's words for `error`".
std::string Reason(const std::string& path, int error);

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

// A stream over an open directory, which stays open for its owner.
Directory ReadDirectory(int fd);

// The path as the system resolves it, "" when it cannot.
std::string RealPath(const std::string& path);
// `base` and `part` joined by a slash; `base` for an empty part.
std::string Joined(const std::string& base, std::string_view part);
// The directory a relative path lies in, "" for a single component.
std::string Parent(const std::string& relative);

enum class Step { kOpen, kMissing, kLink, kNotDirectory, kFailed };

// Opens the directory `name` of `parent` without following a link.
Step OpenStep(int parent, const std::string& name, Descriptor& out, int& error);

// The components of a relative path, "." and empty ones dropped; false
// for one that climbs ("..").
bool Components(std::string_view relative, std::vector<std::string>& parts);

// Opens `relative` below the open directory `base`, one component at a
// time. On anything but kOpen, `at` is the path from `base` where it
// stopped.
Step OpenBelow(int base, std::string_view relative, Descriptor& out, int& error, std::string& at);

// The path of `maildir` from `boundary`, false when it does not lie below it.
bool RelativeTo(const std::string& boundary, const std::string& maildir, std::string& relative);

// What a step that did not open says of `path`.
std::string StepProblem(Step step, const std::string& path, int error);

// The storage of Dovecot's that lies in `parent` where a Maildir is
// looked for ("mdbox", "sdbox"), or "".
std::string OtherStorage(int parent);

// Whether the open `maildir` holds a Maildir's three directories, each a
// directory and no link; else the problem.
bool HasItsParts(int maildir, const std::string& path, std::string& problem);

}  // namespace korvel::tools::maildir

#endif  // KORVEL_TOOLS_MAILDIR_DISK_H_
