// SPDX-License-Identifier: MIT
#include "platform/posix/errno_map.h"

#include <cerrno>

namespace korvel {
namespace {

struct Row {
  int error_number;
  DosCodes codes;
};

using E = ErrorCode;

// Choices made here where DOS has no exact twin: a full disk or quota met
// while creating a file is a full directory (67), met while writing it is a
// full disk (61); EBUSY, ETXTBSY and EAGAIN are a lock (70); EROFS is a
// write-protected disk (70); a device that is gone is unavailable (68); a
// missing medium is a drive that is not ready (71), a wrong one an
// unreadable medium (72); EIO and anything unlisted are a device fault (57).
// A program that cannot be started for want of memory or processes is out
// of memory (7).
constexpr Row kRows[] = {
    {ENOENT, {E::kFileNotFound, E::kPathNotFound, E::kDeviceIOError, E::kFileNotFound}},
    {ENOTDIR, {E::kPathNotFound, E::kPathNotFound, E::kDeviceIOError, E::kFileNotFound}},
    {EACCES, Always(E::kPathFileAccessError)},
    {EPERM, Always(E::kPathFileAccessError)},
    {EISDIR, Always(E::kPathFileAccessError)},
    {EROFS, Always(E::kPermissionDenied)},
    {EBUSY, Always(E::kPermissionDenied)},
    {ETXTBSY, Always(E::kPermissionDenied)},
    {EAGAIN,
     {E::kPermissionDenied, E::kPermissionDenied, E::kPermissionDenied, E::kPermissionDenied,
      E::kOutOfMemory}},
    {ENOMEM, {E::kOutOfMemory, E::kOutOfMemory, E::kOutOfMemory, E::kOutOfMemory, E::kOutOfMemory}},
    {ENOSPC, {E::kTooManyFiles, E::kTooManyFiles, E::kDiskFull, E::kDeviceIOError}},
    {EDQUOT, {E::kTooManyFiles, E::kTooManyFiles, E::kDiskFull, E::kDeviceIOError}},
    {EFBIG, {E::kDiskFull, E::kDiskFull, E::kDiskFull, E::kDeviceIOError}},
    {EMFILE, {E::kFileNotFound, E::kTooManyFiles, E::kTooManyFiles, E::kTooManyFiles}},
    {ENFILE, {E::kFileNotFound, E::kTooManyFiles, E::kTooManyFiles, E::kTooManyFiles}},
    {ENAMETOOLONG, Always(E::kBadFileName)},
    {EINVAL, {E::kBadFileName, E::kBadFileName, E::kDeviceIOError, E::kBadFileName}},
    {EILSEQ, {E::kBadFileName, E::kBadFileName, E::kDeviceIOError, E::kBadFileName}},
    {ELOOP, {E::kPathNotFound, E::kPathNotFound, E::kDeviceIOError, E::kFileNotFound}},
    {ENXIO, Always(E::kDeviceUnavailable)},
    {ENODEV, Always(E::kDeviceUnavailable)},
    {ENOMEDIUM, Always(E::kDiskNotReady)},
    {EMEDIUMTYPE, Always(E::kDiskMediaError)},
};

}  // namespace

ErrorCode ErrorFromErrno(int error_number, FileOperation operation) {
  for (const Row& row : kRows) {
    if (row.error_number == error_number) return row.codes.For(operation);
  }
  return Unlisted(operation);
}

}  // namespace korvel
