// SPDX-License-Identifier: MIT
#include "mailhost/ledger_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace korvel::tools::mailhost {

// Keeps one program at a time at the ledger, from reading it to replacing it. Open takes the lock
// and leaves it held when it succeeds; Replace writes a new file, renames it over the old one and
// lets the lock go whether or not that worked. The lock is on a file of its own because the rename
// puts a different file under the ledger's name.
bool LedgerFile::Open(const std::string& path, int seconds, std::string& text,
                      std::string& problem) {
  path_ = path;
  const std::string lock_path = path + ".lock";
  lock_ = Descriptor(open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock_.is_open()) {
    problem = Reason(lock_path, errno);
    return false;
  }
  // An open file description's lock: held by this descriptor alone, freed
  // when it closes, whatever ends the program.
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // F_OFD_SETLK returns at once instead of waiting, hence the retry every 10 ms. The lock is tried
  // before the deadline counts, so even 0 seconds gives one attempt.
  while (fcntl(lock_.fd(), F_OFD_SETLK, &whole) != 0) {
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) ||
        std::chrono::steady_clock::now() >= deadline) {
      problem = errno == EAGAIN || errno == EACCES
                    ? lock_path + ": still locked by another program after " +
                          std::to_string(seconds) + " s"
                    : Reason(lock_path, errno);
      lock_ = Descriptor();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  struct stat info;
  // No ledger yet is a success with the lock still held; any other lstat failure is left for
  // ReadOwnFile to meet.
  if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
    text.clear();
    return true;
  }
  if (!ReadOwnFile(path, FileRule::kSetting, text, problem)) {
    lock_ = Descriptor();
    return false;
  }
  return true;
}

bool LedgerFile::Replace(const std::string& text, std::string& problem) {
  const std::string fresh = path_ + ".new";
  // A leftover from an interrupted run would make O_EXCL fail.
  unlink(fresh.c_str());
  int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  for (std::size_t done = 0; written && done < text.size();) {
    ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write of 0 bytes sets no errno, so one is supplied for the message.
      if (wrote == 0) errno = ENOSPC;
      written = false;
    } else {
      done += static_cast<std::size_t>(wrote);
    }
  }
  // The contents are flushed before the rename gives them the ledger's name.
  written = written && fsync(fd) == 0;
  // Saved now, as close and unlink may change errno; a later step overwrites it only if all before
  // it succeeded.
  int error = errno;
  if (fd >= 0 && close(fd) != 0 && written) written = false, error = errno;
  if (written && rename(fresh.c_str(), path_.c_str()) != 0) written = false, error = errno;
  if (!written) {
    unlink(fresh.c_str());
    problem = Reason(path_, error);
  }
  lock_ = Descriptor();
  return written;
}

}  // namespace korvel::tools::mailhost
