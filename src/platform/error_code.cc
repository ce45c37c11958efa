// SPDX-License-Identifier: MIT
#include "platform/error_code.h"

namespace korvel {

// Maps an error code to its message text. The switch has no default label, so a compiler that
// warns about unhandled enumerators can point out a new code without a text. The views refer to
// string literals, which last for the whole run, so a caller may keep them.
std::string_view MessageText(ErrorCode code) {
  switch (code) {
    case ErrorCode::kNone:
      return "No error";
    case ErrorCode::kIllegalFunctionCall:
      return "Illegal function call";
    case ErrorCode::kOverflow:
      return "Overflow";
    case ErrorCode::kOutOfMemory:
      return "Out of memory";
    case ErrorCode::kTypeMismatch:
      return "Type mismatch";
    case ErrorCode::kOutOfStringSpace:
      return "Out of string space";
    case ErrorCode::kBadFileNameOrNumber:
      return "Bad file name or number";
    case ErrorCode::kFileNotFound:
      return "File not found";
    case ErrorCode::kBadFileMode:
      return "Bad file mode";
    case ErrorCode::kFileAlreadyOpen:
      return "File already open";
    case ErrorCode::kDeviceIOError:
      return "Device I/O error";
    case ErrorCode::kDiskFull:
      return "Disk full";
    case ErrorCode::kInputPastEndOfFile:
      return "Input past end of file";
    case ErrorCode::kBadFileName:
      return "Bad file name";
    case ErrorCode::kTooManyFiles:
      return "Too many files";
    case ErrorCode::kDeviceUnavailable:
      return "Device unavailable";
    case ErrorCode::kPermissionDenied:
      return "Permission denied";
    case ErrorCode::kDiskNotReady:
      return "Disk not ready";
    case ErrorCode::kDiskMediaError:
      return "Disk-media error";
    case ErrorCode::kPathFileAccessError:
      return "Path/File access error";
    case ErrorCode::kPathNotFound:
      return "Path not found";
  }
  // Reached when a number without an enumerator, such as 99, has been cast to ErrorCode; the
  // enum's fixed underlying type lets it hold any int16_t value.
  return "Unprintable error";
}

}  // namespace korvel
