#ifndef KORVEL_PLATFORM_PROCESS_RUNNER_H_
#define KORVEL_PLATFORM_PROCESS_RUNNER_H_

#include <string_view>

#include "platform/error_code.h"

namespace korvel {

// Runs command lines through the command interpreter.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;

  // Starts the command interpreter with "/C" and `command_line`, letting it
  // share the console and working directory, and waits until it ends. Its
  // exit status is not looked at. Fails with 5 when the interpreter cannot
  // be started, 7 when memory is too short to start it.
  virtual ErrorCode Run(std::string_view command_line) = 0;
};

}  // namespace korvel

#endif  // KORVEL_PLATFORM_PROCESS_RUNNER_H_
