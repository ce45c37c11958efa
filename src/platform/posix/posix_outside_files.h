// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_POSIX_POSIX_OUTSIDE_FILES_H_
#define KORVEL_PLATFORM_POSIX_POSIX_OUTSIDE_FILES_H_

#include <memory>
#include <string>

#include "platform/outside_files.h"

namespace korvel {

std::unique_ptr<OutsideFiles> MakePosixOutsideFiles();

// The host's name and the working directory, for a run's record; "" where
// the system cannot tell.
std::string PosixHostName();
std::string PosixWorkingDirectory();

}  // namespace korvel

#endif  // KORVEL_PLATFORM_POSIX_POSIX_OUTSIDE_FILES_H_
