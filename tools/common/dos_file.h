#ifndef KORVEL_TOOLS_COMMON_DOS_FILE_H_
#define KORVEL_TOOLS_COMMON_DOS_FILE_H_

// The files of the working directory that korvel hands the post office's
// programs by name: message files, the user texts and reports they name,
// the user directory EXPORT writes.

#include <optional>
#include <string>

namespace korvel::tools {

// A file of the working directory found as DOS finds it, whatever the case
// of its name: an ordinary file of the directory itself, not a link, and
// never a name with a path.
std::optional<std::string> ReadDosFile(const std::string& name);
// Creates it (in capitals when new) or replaces its content.
bool WriteDosFile(const std::string& name, const std::string& content);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_DOS_FILE_H_
