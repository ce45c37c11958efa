#ifndef KORVEL_PLATFORM_FILE_OPERATION_H_
#define KORVEL_PLATFORM_FILE_OPERATION_H_

#include "platform/error_code.h"

namespace korvel {

// What the file system was doing when the system reported an error; the
// same error means different things to DOS depending on it (a missing
// entry is a missing file when reading but a missing directory when
// creating). Each system's error table is keyed by it.
enum class FileOperation { kOpenRead, kOpenWrite, kTransfer, kDelete };

// What one system error means to DOS during each kind of operation: a row
// of a system's error table.
struct DosCodes {
  ErrorCode open_read, open_write, transfer, remove;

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
    }
    return transfer;
  }
};

}  // namespace korvel

#endif  // KORVEL_PLATFORM_FILE_OPERATION_H_
