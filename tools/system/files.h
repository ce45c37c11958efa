// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_SYSTEM_FILES_H_
#define KORVEL_TOOLS_SYSTEM_FILES_H_

// The tools' seam to a Unix system, its files: a store's own files (its
// settings, its secret, its user directory, the pace's ledger, the
// recipients' index) say what runs and where mail goes, so each is read
// through one descriptor after checking, on that descriptor, who may have
// changed it, and each is written whole or not at all.
//
// This room is for Unix stores only and speaks POSIX directly; the rooms
// above it reach the system through it.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace korvel::tools::system {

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
// The same checks, the file left open in `file` to be read as it is, or,
// with kAdd, to be written at its end (made, mode 0600, where it is not
// there yet).
enum class FileUse { kRead, kAdd };
bool OpenOwnFile(const std::string& path, FileRule rule, Descriptor& file, std::string& problem,
                 FileUse use = FileUse::kRead);

// Writes `bytes` at the end of the file open at `path` as `file` (by
// OpenOwnFile's kAdd) and syncs it; first, where `cut` is given, drops
// all after its first `*cut` bytes. False with the reason in `problem`.
bool AddToFile(const Descriptor& file, const std::string& path, std::string_view bytes,
               const std::size_t* cut, std::string& problem);
// Removes the file at `path`, one not there already being gone.
bool RemoveFile(const std::string& path, std::string& problem);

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

// Whether nothing at all lies at `path`, not even a link.
bool Missing(const std::string& path);

// The first `size` bytes of an own file (as OpenOwnFile checks it); false
// where it cannot be read or is shorter.
bool ReadStart(const std::string& path, FileRule rule, std::size_t size, std::string& bytes);

// An own file mapped into memory to be read, unmapped with its owner.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();
  // False, with the problem, where the file fails OpenOwnFile's checks,
  // is empty or cannot be mapped.
  bool Open(const std::string& path, FileRule rule, std::string& problem);
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// A file that takes the place of `path` whole or not at all: written under
// a hidden name beside it (mode 0600, made anew, never through a link),
// synced, and renamed into place by Commit; one not committed is removed.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();
  bool Begin(const std::string& path, std::string& problem);
  // Takes the bytes in; a failure is said by Commit.
  void Write(std::string_view bytes);
  bool Commit(std::string& problem);

 private:
  bool Flush();
  std::string parent_, name_, temporary_;
  int directory_ = -1, fd_ = -1, error_ = 0;
  std::string pending_;
};

// What tells a file's content from its earlier ones: its device, inode
// and size, and the times it was modified and changed (the change time,
// which no one can set back, tells an edit whose modification time was
// put back). False where the file cannot be looked at.
struct FileIdentity {
  unsigned long long device = 0, inode = 0;
  long long size = 0, modified = 0, modified_ns = 0, changed = 0, changed_ns = 0;
};
bool IdentityOf(const std::string& path, FileIdentity& identity);

// A lock of a file's own (`path`, made with mode 0600 when missing), held
// by this process from Take until the lock is destroyed, whatever ends
// the program; Take waits at most `seconds` for another holder to let go.
class FileLock {
 public:
  bool Take(const std::string& path, int seconds, std::string& problem);

 private:
  Descriptor file_;
};

}  // namespace korvel::tools::system

#endif  // KORVEL_TOOLS_SYSTEM_FILES_H_
