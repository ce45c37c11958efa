// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_WINDOWS_WINDOWS_FILE_SYSTEM_H_
#define KORVEL_PLATFORM_WINDOWS_WINDOWS_FILE_SYSTEM_H_

#include <windows.h>

#include <memory>

#include "platform/file_system.h"

namespace korvel {

// Files of the working directory (or of a directory named in the file
// name, with backslashes, slashes or a drive). Windows compares names
// without regard to case itself; wildcards are matched by the program's own
// DOS rules, never by Windows', which also match the short 8.3 aliases of
// long names. A device name (NUL, CON, COM1, LPT1, with or without an
// extension) is no file: opening it is refused with 75. Names are code
// page 437; full names are UTF-8.
std::unique_ptr<FileSystem> MakeWindowsFileSystem();

// Removes every replacement in the working directory: a run killed while
// it wrote leaves them behind. Only for a run that holds the directory's
// lock, for which any such file is another's leftover, whatever process
// its name gives (a process id is reused, and another container's is not
// seen at all).
void RemoveAbandonedReplacements();

// The system's handle behind `handle`, open on `files`, a file system that
// MakeWindowsFileSystem made; INVALID_HANDLE_VALUE for one that is not open.
HANDLE NativeHandle(FileSystem& files, FileHandle handle);

}  // namespace korvel

#endif  // KORVEL_PLATFORM_WINDOWS_WINDOWS_FILE_SYSTEM_H_
