// SPDX-License-Identifier: MIT
#include "platform/windows/last_error_map.h"

#include <windows.h>

namespace korvel {
namespace {

struct Row {
  DWORD error;
  DosCodes codes;
};

using E = ErrorCode;

constexpr DWORD kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED, not in every winerror.h

// The same choices as for POSIX where DOS has no exact twin: a full disk or
// quota met while creating a file is a full directory (67), met while
// writing it is a full disk (61); sharing and lock violations and a
// write-protected disk are refusals (70); a drive that is not ready is 71,
// a damaged or wrong medium 72; a drive or device that does not exist is
// unavailable (68); anything unlisted is a device fault (57).
constexpr Row kRows[] = {
    {ERROR_FILE_NOT_FOUND,
     {E::kFileNotFound, E::kPathNotFound, E::kDeviceIOError, E::kFileNotFound}},
    {ERROR_PATH_NOT_FOUND,
     {E::kPathNotFound, E::kPathNotFound, E::kDeviceIOError, E::kFileNotFound}},
    {ERROR_BAD_NETPATH, {E::kPathNotFound, E::kPathNotFound, E::kDeviceIOError, E::kFileNotFound}},
    {ERROR_BAD_NET_NAME, {E::kPathNotFound, E::kPathNotFound, E::kDeviceIOError, E::kFileNotFound}},
    {ERROR_DIRECTORY, {E::kPathNotFound, E::kPathNotFound, E::kDeviceIOError, E::kFileNotFound}},
    {ERROR_ACCESS_DENIED, Always(E::kPathFileAccessError)},
    {ERROR_NETWORK_ACCESS_DENIED, Always(E::kPathFileAccessError)},
    {ERROR_WRITE_PROTECT, Always(E::kPermissionDenied)},
    {ERROR_SHARING_VIOLATION, Always(E::kPermissionDenied)},
    {ERROR_LOCK_VIOLATION, Always(E::kPermissionDenied)},
    {ERROR_DISK_FULL, {E::kTooManyFiles, E::kTooManyFiles, E::kDiskFull, E::kDeviceIOError}},
    {ERROR_HANDLE_DISK_FULL, {E::kTooManyFiles, E::kTooManyFiles, E::kDiskFull, E::kDeviceIOError}},
    {kDiskQuotaExceeded, {E::kTooManyFiles, E::kTooManyFiles, E::kDiskFull, E::kDeviceIOError}},
    {ERROR_CANNOT_MAKE, {E::kTooManyFiles, E::kTooManyFiles, E::kTooManyFiles, E::kDeviceIOError}},
    {ERROR_TOO_MANY_OPEN_FILES,
     {E::kFileNotFound, E::kTooManyFiles, E::kTooManyFiles, E::kTooManyFiles}},
    {ERROR_INVALID_NAME, Always(E::kBadFileName)},
    {ERROR_FILENAME_EXCED_RANGE, Always(E::kBadFileName)},
    {ERROR_BUFFER_OVERFLOW, Always(E::kBadFileName)},
    {ERROR_INVALID_PARAMETER,
     {E::kBadFileName, E::kBadFileName, E::kDeviceIOError, E::kBadFileName}},
    {ERROR_NOT_READY, Always(E::kDiskNotReady)},
    {ERROR_CRC, Always(E::kDiskMediaError)},
    {ERROR_SECTOR_NOT_FOUND, Always(E::kDiskMediaError)},
    {ERROR_WRONG_DISK, Always(E::kDiskMediaError)},
    {ERROR_INVALID_DRIVE, Always(E::kDeviceUnavailable)},
    {ERROR_DEV_NOT_EXIST, Always(E::kDeviceUnavailable)},
    {ERROR_NOT_ENOUGH_MEMORY,
     {E::kOutOfMemory, E::kOutOfMemory, E::kOutOfMemory, E::kOutOfMemory, E::kOutOfMemory}},
    {ERROR_OUTOFMEMORY,
     {E::kOutOfMemory, E::kOutOfMemory, E::kOutOfMemory, E::kOutOfMemory, E::kOutOfMemory}},
};

}  // namespace

ErrorCode ErrorFromLastError(unsigned long error, FileOperation operation) {
  for (const Row& row : kRows) {
    if (row.error == error) return row.codes.For(operation);
  }
  return Unlisted(operation);
}

}  // namespace korvel
