// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_FILES_H_
#define KORVEL_TOOLS_MAILHOST_FILES_H_

// What the programs of a Unix mail host's stores share in reaching their
// own files: the store's settings, its secret and its user directory say
// what runs and where mail goes, so each is read through one descriptor
// after checking, on that descriptor, who may have changed it.
//
// This room is for Unix stores only and speaks POSIX directly.

#include <functional>
#include <string>
#include <string_view>

namespace korvel::tools::mailhost {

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
  // The descriptor, no longer closed by this.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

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
// The same checks, the file left open in `file` to be read as it is.
bool OpenOwnFile(const std::string& path, FileRule rule, Descriptor& file, std::string& problem);

// The whole of the file open at `fd`, from its start.
bool ReadAllOf(int fd, const std::string& path, std::string& bytes, std::string& problem);

// `line(text, number)` for each line of the file open at `fd`, read from
// its start whatever was read of it before, as EachLine (common/text.h)
// gives the lines of its whole text, without holding more of it than a
// line and a block. False, with the reason, when it cannot be read.
bool ReadLinesOf(int fd, const std::string& path,
                 const std::function<void(std::string_view, std::size_t)>& line,
                 std::string& problem);

// "path: the system's words for `error`".
std::string Reason(const std::string& path, int error);

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_FILES_H_
