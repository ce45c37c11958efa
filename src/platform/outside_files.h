// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_OUTSIDE_FILES_H_
#define KORVEL_PLATFORM_OUTSIDE_FILES_H_

#include <memory>
#include <string>
#include <string_view>

namespace korvel {

// A file being written in place of the one its path names: the bytes go to
// a new file beside it, which Commit puts in that one's place whole (after
// they reached the disk); dropped uncommitted, the new file is removed and
// the named one stays as it was. A failed write is kept and fails Commit.
class NewFile {
 public:
  virtual ~NewFile() = default;
  virtual void Write(std::string_view bytes) = 0;
  // False when a write or the replacement failed; `problem` says why.
  virtual bool Commit(std::string& problem) = 0;
};

// Files an administrator names by a path of the system's own (a run's
// record, a dry run's messages), outside the working directory's DOS view:
// the path is taken as it is given, in UTF-8, relative to the working
// directory or absolute, never turned to capitals.
class OutsideFiles {
 public:
  virtual ~OutsideFiles() = default;
  // Null when the new file cannot be made; `problem` says why.
  virtual std::unique_ptr<NewFile> Create(const std::string& path, std::string& problem) = 0;
  // Makes the directory `path` when there is none (its parent must be
  // there), readable by its owner alone; true when it is a directory now.
  virtual bool MakeDirectory(const std::string& path, std::string& problem) = 0;
};

}  // namespace korvel

#endif  // KORVEL_PLATFORM_OUTSIDE_FILES_H_
