// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_PLATFORM_H_
#define KORVEL_PLATFORM_PLATFORM_H_

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console_device.h"
#include "platform/file_system.h"
#include "platform/outside_files.h"
#include "platform/process_runner.h"

namespace korvel {

// The file whose first byte a run holds locked for as long as it works in
// its directory. No run replaces or removes it, so that a settings file
// replaced during a run lets no second one in; both builds lock the same
// byte, which a shared folder's server (Samba) maps between their locks.
constexpr std::string_view kLockFileName = ".korvel.lock";

// The system's log, for the one line a service run leaves there.
class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // `fell_short`: the run did not do all it was asked.
  virtual void Write(std::string_view line, bool fell_short) = 0;
};

// Everything the program takes from the operating system. main() fills it
// with the system's implementations; tests fill it with fakes.
struct Platform {
  ConsoleDevice& console;
  FileSystem& files;
  ProcessRunner& processes;
  Clock& clock;
  // What followed the program's name on its command line.
  std::string command_line;
  // What an administrator asked of a service run through the environment,
  // which no command tail can reach (a switch's text matches anywhere in
  // the tail): an exit status that tells a run that fell short, and a line
  // for the system log (none when not asked).
  bool exit_status = false;
  SystemLog* log = nullptr;
  // Another run works in this directory: a second one would mix its
  // listings and message files with the first's.
  bool directory_in_use = false;
  // Why the directory could not be locked, when for another reason than
  // another run's holding it; "" when it was, or needed no lock.
  std::string lock_problem = {};
  // What an administrator asked through the environment beyond what DOS
  // knew: a record of the run (KORVEL_RECORD, the path it is written to)
  // and a dry run (KORVEL_DRY_RUN, the directory that keeps the messages
  // instead of IMPORT); "" when not asked. Both are written through
  // `outside`, and the record names the host and the working directory.
  std::string record_path = {};
  std::string dry_run_directory = {};
  OutsideFiles* outside = nullptr;
  std::string host = {};
  std::string working_directory = {};
};

}  // namespace korvel

#endif  // KORVEL_PLATFORM_PLATFORM_H_
