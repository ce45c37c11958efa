// SPDX-License-Identifier: MIT
#include "platform/posix/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace korvel {
namespace {

// Runs pairs of an errno value and an operation through ErrorFromErrno and compares the resulting
// DOS codes. Several errors appear under more than one operation, since the operation picks the
// column of the error's row: ENOSPC is a full disk in a transfer but a full directory when opening
// for writing.
TEST(ErrorFromErrno, MeaningDependsOnWhatWasBeingDone) {
  using Op = FileOperation;
  struct Row {
    int error_number;
    Op operation;
    ErrorCode code;
  };
  // EIO and ENOEXEC have no row in the table and test the fallback, which differs for kStart.
  // ENOENT and EACCES at kStart get the default `start` code, while ENOMEM and EAGAIN set their
  // own.
  const Row rows[] = {
      {ENOENT, Op::kOpenRead, ErrorCode::kFileNotFound},
      {ENOENT, Op::kOpenWrite, ErrorCode::kPathNotFound},
      {ENOTDIR, Op::kOpenRead, ErrorCode::kPathNotFound},
      {EACCES, Op::kOpenWrite, ErrorCode::kPathFileAccessError},
      {EROFS, Op::kOpenWrite, ErrorCode::kPermissionDenied},
      {EAGAIN, Op::kOpenRead, ErrorCode::kPermissionDenied},
      {ENOSPC, Op::kTransfer, ErrorCode::kDiskFull},
      {ENOSPC, Op::kOpenWrite, ErrorCode::kTooManyFiles},
      {EMFILE, Op::kOpenRead, ErrorCode::kFileNotFound},
      {EMFILE, Op::kOpenWrite, ErrorCode::kTooManyFiles},
      {ENAMETOOLONG, Op::kOpenRead, ErrorCode::kBadFileName},
      {ENOMEDIUM, Op::kTransfer, ErrorCode::kDiskNotReady},
      {ENXIO, Op::kOpenRead, ErrorCode::kDeviceUnavailable},
      {EIO, Op::kTransfer, ErrorCode::kDeviceIOError},
      {EPERM, Op::kDelete, ErrorCode::kPathFileAccessError},
      {ENOENT, Op::kDelete, ErrorCode::kFileNotFound},
      // A program that cannot be started.
      {ENOMEM, Op::kStart, ErrorCode::kOutOfMemory},
      {EAGAIN, Op::kStart, ErrorCode::kOutOfMemory},
      {ENOENT, Op::kStart, ErrorCode::kIllegalFunctionCall},
      {EACCES, Op::kStart, ErrorCode::kIllegalFunctionCall},
      {ENOEXEC, Op::kStart, ErrorCode::kIllegalFunctionCall},
  };
  for (const Row& row : rows) {
    // EXPECT lets the remaining rows run after a mismatch.
    EXPECT_EQ(ErrorFromErrno(row.error_number, row.operation), row.code)
        << "errno " << row.error_number << " operation " << static_cast<int>(row.operation);
  }
}

}  // namespace
}  // namespace korvel
