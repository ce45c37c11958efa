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
constexpr Row kRows[] = {
    {ENOENT, {E::kFileNotFound, E::kPathNotFound, E::kDeviceIOError, E::kFileNotFound}},
    {ENOTDIR, {E::kPathNotFound, E::kPathNotFound, E::kDeviceIOError, E::kFileNotFound}},
    {EACCES,
     {E::kPathFileAccessError, E::kPathFileAccessError, E::kPathFileAccessError,
      E::kPathFileAccessError}},
    {EPERM,
     {E::kPathFileAccessError, E::kPathFileAccessError, E::kPathFileAccessError,
      E::kPathFileAccessError}},
    {EISDIR,
     {E::kPathFileAccessError, E::kPathFileAccessError, E::kPathFileAccessError,
      E::kPathFileAccessError}},
    {EROFS,
     {E::kPermissionDenied, E::kPermissionDenied, E::kPermissionDenied, E::kPermissionDenied}},
    {EBUSY,
     {E::kPermissionDenied, E::kPermissionDenied, E::kPermissionDenied, E::kPermissionDenied}},
    {ETXTBSY,
     {E::kPermissionDenied, E::kPermissionDenied, E::kPermissionDenied, E::kPermissionDenied}},
    {EAGAIN,
     {E::kPermissionDenied, E::kPermissionDenied, E::kPermissionDenied, E::kPermissionDenied}},
    {ENOSPC, {E::kTooManyFiles, E::kTooManyFiles, E::kDiskFull, E::kDeviceIOError}},
    {EDQUOT, {E::kTooManyFiles, E::kTooManyFiles, E::kDiskFull, E::kDeviceIOError}},
    {EFBIG, {E::kDiskFull, E::kDiskFull, E::kDiskFull, E::kDeviceIOError}},
    {EMFILE, {E::kFileNotFound, E::kTooManyFiles, E::kTooManyFiles, E::kTooManyFiles}},
    {ENFILE, {E::kFileNotFound, E::kTooManyFiles, E::kTooManyFiles, E::kTooManyFiles}},
    {ENAMETOOLONG, {E::kBadFileName, E::kBadFileName, E::kBadFileName, E::kBadFileName}},
    {EINVAL, {E::kBadFileName, E::kBadFileName, E::kDeviceIOError, E::kBadFileName}},
    {EILSEQ, {E::kBadFileName, E::kBadFileName, E::kDeviceIOError, E::kBadFileName}},
    {ELOOP, {E::kPathNotFound, E::kPathNotFound, E::kDeviceIOError, E::kFileNotFound}},
    {ENXIO,
     {E::kDeviceUnavailable, E::kDeviceUnavailable, E::kDeviceUnavailable, E::kDeviceUnavailable}},
    {ENODEV,
     {E::kDeviceUnavailable, E::kDeviceUnavailable, E::kDeviceUnavailable, E::kDeviceUnavailable}},
    {ENOMEDIUM, {E::kDiskNotReady, E::kDiskNotReady, E::kDiskNotReady, E::kDiskNotReady}},
    {EMEDIUMTYPE, {E::kDiskMediaError, E::kDiskMediaError, E::kDiskMediaError, E::kDiskMediaError}},
};

}  // namespace

ErrorCode ErrorFromErrno(int error_number, FileOperation operation) {
  for (const Row& row : kRows) {
    if (row.error_number == error_number) return row.codes.For(operation);
  }
  return ErrorCode::kDeviceIOError;
}

}  // namespace korvel
