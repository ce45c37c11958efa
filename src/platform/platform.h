#ifndef KORVEL_PLATFORM_PLATFORM_H_
#define KORVEL_PLATFORM_PLATFORM_H_

#include <string>

#include "platform/clock.h"
#include "platform/console_device.h"
#include "platform/file_system.h"
#include "platform/process_runner.h"

namespace korvel {

// Everything the program takes from the operating system. main() fills it
// with the POSIX implementations; tests fill it with fakes.
struct Platform {
  ConsoleDevice& console;
  FileSystem& files;
  ProcessRunner& processes;
  Clock& clock;
  // What followed the program's name on its command line.
  std::string command_line;
};

}  // namespace korvel

#endif  // KORVEL_PLATFORM_PLATFORM_H_
