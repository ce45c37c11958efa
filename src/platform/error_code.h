// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_ERROR_CODE_H_
#define KORVEL_PLATFORM_ERROR_CODE_H_

#include <cstdint>
#include <string_view>

namespace korvel {

// The number of a failure, as DOS BASIC numbers its run-time errors. The
// platform returns one from every operation that can fail (kNone for
// success); the primitives above it raise the code, and the error trap
// reports it by number and message text.
enum class ErrorCode : int16_t {
  kNone = 0,
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kTypeMismatch = 13,
  kOutOfStringSpace = 14,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIOError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The message text of a code ("File not found" for 53); "Unprintable error"
// for a number that no operation raises.
std::string_view MessageText(ErrorCode code);

}  // namespace korvel

#endif  // KORVEL_PLATFORM_ERROR_CODE_H_
