// SPDX-License-Identifier: MIT
#include "platform/windows/last_error_map.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace korvel {
namespace {

// Looks up pairs of error and operation, because one Windows error can have several meanings:
// ERROR_DISK_FULL is kDiskFull during a transfer but kTooManyFiles when opening for writing.
TEST(ErrorFromLastError, MeaningDependsOnWhatWasBeingDone) {
  using Op = FileOperation;
  // One case: the Windows error, what was being done, and the code expected.
  struct Row {
    DWORD error;
    Op operation;
    ErrorCode code;
  };
  // ERROR_GEN_FAILURE and ERROR_BAD_EXE_FORMAT have no row in the map, so they test the fallback,
  // which depends on the operation too: a device fault for a transfer, an illegal function call
  // for a start.
  const Row rows[] = {
      {ERROR_FILE_NOT_FOUND, Op::kOpenRead, ErrorCode::kFileNotFound},
      {ERROR_FILE_NOT_FOUND, Op::kOpenWrite, ErrorCode::kPathNotFound},
      {ERROR_PATH_NOT_FOUND, Op::kOpenRead, ErrorCode::kPathNotFound},
      {ERROR_ACCESS_DENIED, Op::kOpenWrite, ErrorCode::kPathFileAccessError},
      {ERROR_WRITE_PROTECT, Op::kOpenWrite, ErrorCode::kPermissionDenied},
      {ERROR_SHARING_VIOLATION, Op::kOpenRead, ErrorCode::kPermissionDenied},
      {ERROR_DISK_FULL, Op::kTransfer, ErrorCode::kDiskFull},
      {ERROR_DISK_FULL, Op::kOpenWrite, ErrorCode::kTooManyFiles},
      {ERROR_TOO_MANY_OPEN_FILES, Op::kOpenRead, ErrorCode::kFileNotFound},
      {ERROR_TOO_MANY_OPEN_FILES, Op::kOpenWrite, ErrorCode::kTooManyFiles},
      {ERROR_FILENAME_EXCED_RANGE, Op::kOpenRead, ErrorCode::kBadFileName},
      {ERROR_NOT_READY, Op::kTransfer, ErrorCode::kDiskNotReady},
      {ERROR_INVALID_DRIVE, Op::kOpenRead, ErrorCode::kDeviceUnavailable},
      {ERROR_GEN_FAILURE, Op::kTransfer, ErrorCode::kDeviceIOError},
      // A program that cannot be started.
      {ERROR_NOT_ENOUGH_MEMORY, Op::kStart, ErrorCode::kOutOfMemory},
      {ERROR_FILE_NOT_FOUND, Op::kStart, ErrorCode::kIllegalFunctionCall},
      {ERROR_BAD_EXE_FORMAT, Op::kStart, ErrorCode::kIllegalFunctionCall},
      {ERROR_ACCESS_DENIED, Op::kDelete, ErrorCode::kPathFileAccessError},
      {ERROR_FILE_NOT_FOUND, Op::kDelete, ErrorCode::kFileNotFound},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the message gives the pair that
  // failed.
  for (const Row& row : rows) {
    EXPECT_EQ(ErrorFromLastError(row.error, row.operation), row.code)
        << "error " << row.error << " operation " << static_cast<int>(row.operation);
  }
}

}  // namespace
}  // namespace korvel
