// SPDX-License-Identifier: MIT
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

// Removes every replacement in the working directory: a run killed while
// it wrote leaves them behind. Only for a run that holds the directory's
// lock, for which any such file is another's leftover, whatever process
// its name gives (a process id is reused, and another container's is not
// seen at all).
void RemoveAbandonedReplacements();

}  // namespace korvel

#endif  // KORVEL_PLATFORM_POSIX_POSIX_FILE_SYSTEM_H_
