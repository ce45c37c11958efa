// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_WINDOWS_LAST_ERROR_MAP_H_
#define KORVEL_PLATFORM_WINDOWS_LAST_ERROR_MAP_H_

#include "platform/error_code.h"
#include "platform/file_operation.h"

namespace korvel {

// The one place where Windows errors (GetLastError) become error codes.
ErrorCode ErrorFromLastError(unsigned long error, FileOperation operation);

}  // namespace korvel

#endif  // KORVEL_PLATFORM_WINDOWS_LAST_ERROR_MAP_H_
