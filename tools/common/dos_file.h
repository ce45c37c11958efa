// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_DOS_FILE_H_
#define KORVEL_TOOLS_COMMON_DOS_FILE_H_

// The files of the working directory that korvel hands the post office's
// programs by name: message files, the user texts and reports they name,
// the user directory EXPORT writes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace korvel::tools {

// A file of the working directory found as DOS finds it, whatever the case
// of its name: an ordinary file of the directory itself, not a link, and
// never a name with a path.
std::optional<std::string> ReadDosFile(const std::string& name);
// Creates it (in capitals when new) or replaces its content.
bool WriteDosFile(const std::string& name, const std::string& content);

// Such a file written in pieces, as WriteDosFile writes it whole, holding
// no more than a block of it at a time.
class DosFileWriter {
 public:
  DosFileWriter();
  ~DosFileWriter();
  DosFileWriter(const DosFileWriter&) = delete;
  DosFileWriter& operator=(const DosFileWriter&) = delete;
  bool Open(const std::string& name);
  void Write(std::string_view bytes);
  // True when the file was opened and took every byte.
  bool Close();

 private:
  bool Flush();
  std::unique_ptr<FileSystem> files_;
  FileHandle handle_{};
  bool open_ = false, sound_ = false;
  std::string pending_;
};

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_DOS_FILE_H_
