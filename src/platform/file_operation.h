#ifndef KORVEL_PLATFORM_FILE_OPERATION_H_
#define KORVEL_PLATFORM_FILE_OPERATION_H_

namespace korvel {

// What the file system was doing when the system reported an error; the
// same error means different things to DOS depending on it (a missing
// entry is a missing file when reading but a missing directory when
// creating). Each system's error table is keyed by it.
enum class FileOperation { kOpenRead, kOpenWrite, kTransfer, kDelete };

}  // namespace korvel

#endif  // KORVEL_PLATFORM_FILE_OPERATION_H_
