// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_FILE_OPERATION_H_
#define KORVEL_PLATFORM_FILE_OPERATION_H_

#include "platform/error_code.h"

namespace korvel {

// What the system was doing when it reported an error; the same error
// means different things to DOS depending on it (a missing entry is a
// missing file when reading but a missing directory when creating). Each
// system's error table is keyed by it.
enum class FileOperation { kOpenRead, kOpenWrite, kTransfer, kDelete, kStart };

// What one system error means to DOS during each kind of operation: a row
// of a system's error table. A program that cannot be started is an
// illegal function call (5), but for want of memory (7).
struct DosCodes {
  ErrorCode open_read, open_write, transfer, remove;
  ErrorCode start = ErrorCode::kIllegalFunctionCall;

  constexpr ErrorCode For(FileOperation operation) const {
    switch (operation) {
      case FileOperation::kOpenRead:
        return open_read;
      case FileOperation::kOpenWrite:
        return open_write;
      case FileOperation::kTransfer:
        return transfer;
      case FileOperation::kDelete:
        return remove;
      case FileOperation::kStart:
        return start;
    }
    return transfer;
  }
};

// A row for an error that means the same to every file operation.
constexpr DosCodes Always(ErrorCode code) { return {code, code, code, code}; }

// What an error no row lists means.
constexpr ErrorCode Unlisted(FileOperation operation) {
  return operation == FileOperation::kStart ? ErrorCode::kIllegalFunctionCall
                                            : ErrorCode::kDeviceIOError;
}

}  // namespace korvel

#endif  // KORVEL_PLATFORM_FILE_OPERATION_H_
