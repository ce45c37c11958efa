// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_WINDOWS_WINDOWS_OUTSIDE_FILES_H_
#define KORVEL_PLATFORM_WINDOWS_WINDOWS_OUTSIDE_FILES_H_

#include <memory>
#include <string>

#include "platform/outside_files.h"

namespace korvel {

std::unique_ptr<OutsideFiles> MakeWindowsOutsideFiles();

// The computer's DNS host name and the working directory, in UTF-8, for a
// run's record; "" where the system cannot tell.
std::string WindowsHostName();
std::string WindowsWorkingDirectory();

}  // namespace korvel

#endif  // KORVEL_PLATFORM_WINDOWS_WINDOWS_OUTSIDE_FILES_H_
