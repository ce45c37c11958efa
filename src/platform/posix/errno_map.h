// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_POSIX_ERRNO_MAP_H_
#define KORVEL_PLATFORM_POSIX_ERRNO_MAP_H_

#include "platform/error_code.h"
#include "platform/file_operation.h"

namespace korvel {

// The one place where POSIX errors become error codes.
ErrorCode ErrorFromErrno(int error_number, FileOperation operation);

}  // namespace korvel

#endif  // KORVEL_PLATFORM_POSIX_ERRNO_MAP_H_
