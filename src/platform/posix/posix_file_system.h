#ifndef KORVEL_PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_
#define KORVEL_PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_

#include <memory>

#include "platform/file_system.h"

namespace korvel {

// Files of the working directory (or of a directory named in the file
// name). A replacement of a name written again in the same run swaps places
// with the file it replaced, written over in place; the files so kept are
// removed when the file system goes.
std::unique_ptr<FileSystem> MakePosixFileSystem();

// Removes the working directory's replacements whose writer no longer
// runs: a run killed while it wrote leaves them behind.
void RemoveAbandonedReplacements();

}  // namespace korvel

#endif  // KORVEL_PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_
