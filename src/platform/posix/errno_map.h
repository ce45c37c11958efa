#ifndef KORVEL_PLATFORM_POSIX_ERRNO_MAP_H_
#define KORVEL_PLATFORM_POSIX_ERRNO_MAP_H_

#include "platform/error_code.h"

namespace korvel {

// What the file system was doing when errno was set; the same errno means
// different things to DOS depending on it (ENOENT is a missing file when
// reading but a missing directory when creating).
enum class FileOperation { kOpenRead, kOpenWrite, kTransfer, kDelete };

// The one place where POSIX errors become error codes.
ErrorCode ErrorFromErrno(int error_number, FileOperation operation);

}  // namespace korvel

#endif  // KORVEL_PLATFORM_POSIX_ERRNO_MAP_H_
