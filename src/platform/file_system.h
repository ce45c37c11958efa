// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_FILE_SYSTEM_H_
#define KORVEL_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error_code.h"

namespace korvel {

// No mode but kRead opens a file through a symbolic link: writing through
// one would write wherever it points, and DOS, whose files these are, has
// none.
enum class OpenMode {
  kRead,       // an existing file, read from its start
  kReadPlain,  // as kRead, never through a link: a file of the directory itself
  kWrite,      // created when missing; the content stays until Truncate
  kAppend,     // created when missing; each Write lands whole at the end,
               // also beside another writer
  kProbe,      // read and write, created when missing, content kept
  kReplace,    // a new file written beside the named one; Close puts it in
               // that one's place, Abandon throws it away
};

using FileHandle = int;

// What tells one state of a file from another: the file it is, its size
// and when it was last written. Equal identities mean an unchanged file.
struct FileIdentity {
  std::uint64_t device = 0, file = 0;
  std::int64_t size = 0, modified = 0;  // bytes; nanoseconds, or a version
  bool operator==(const FileIdentity&) const = default;
};

// The working directory's files, as DOS shows them: names, and each
// directory of a name's path, match without regard to case, and a file that has to be created gets
// its name in capitals. A name without wildcards stands for exactly one file, whatever its
// spelling: where several names differ only in case, the first of them in byte order (the capitals
// first), for opening, matching and deleting alike. Only ordinary files are opened; no open ever
// waits. No operation throws; each returns kNone or the code of its failure, with the outputs
// untouched on failure.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `name`. `full_name` is the name as the file system formed it, the
  // same for every spelling of one file, so that two channels on one file
  // can be recognised. Fails with 53 (missing, reading only), 76 (missing
  // directory), 75 (refused: a read-only file, one whose owner may not
  // write it, opened for anything but reading; a link, but for kRead; the
  // name of a directory, a pipe or a device), 70 (locked or
  // write-protected), 64 (a name the system rejects), 53 or 67 (no further
  // file may be opened, for reading or otherwise) and 67 (directory full).
  virtual ErrorCode Open(std::string_view name, OpenMode mode, FileHandle& handle,
                         std::string& full_name) = 0;

  // Every operation on a handle takes one that Open gave and that was not
  // closed or abandoned since.

  // Reads up to `size` bytes; `got` is 0 at the end of the file. 57 for a
  // device fault, 71 or 72 for a medium that cannot be read.
  virtual ErrorCode Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& got) = 0;
  // Writes all of `bytes` at the current position. 61 on a full disk.
  virtual ErrorCode Write(FileHandle handle, std::string_view bytes) = 0;
  // Cuts the file to length 0; the position returns to its start.
  virtual ErrorCode Truncate(FileHandle handle) = 0;
  // The file's length in bytes, as written so far; 57 when the system
  // cannot tell.
  virtual ErrorCode Length(FileHandle handle, std::int64_t& length) = 0;
  // Releases the handle, also when it reports a failure. A kReplace file
  // takes the named file's place here, whole; when that fails the named
  // file stays as it was.
  virtual ErrorCode Close(FileHandle handle) = 0;
  // Releases the handle; a kReplace file is thrown away and the named file
  // stays as it was. For other modes the same as Close.
  virtual void Abandon(FileHandle handle) = 0;

  // The full names of the ordinary files that match `pattern` (DOS
  // wildcards "*" and "?"), in name order. Hidden files (a name starting
  // with ".") and directories never match. 53 when nothing matches, also
  // when the directory is missing.
  virtual ErrorCode Match(std::string_view pattern, std::vector<std::string>& full_names) = 0;
  // Deletes a file that Match named. 75 for a read-only file.
  virtual ErrorCode Remove(const std::string& full_name) = 0;

  // The identity of the ordinary file `name` stands for. 53 when there is
  // none, 76 for a missing directory.
  virtual ErrorCode Identify(std::string_view name, FileIdentity& identity) = 0;
};

}  // namespace korvel

#endif  // KORVEL_PLATFORM_FILE_SYSTEM_H_
