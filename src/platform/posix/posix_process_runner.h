// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_POSIX_POSIX_PROCESS_RUNNER_H_
#define KORVEL_PLATFORM_POSIX_POSIX_PROCESS_RUNNER_H_

#include <memory>
#include <string>

#include "platform/process_runner.h"

namespace korvel {

// Runs the program named by COMSPEC, or `fallback_interpreter` when
// COMSPEC is unset or empty.
std::unique_ptr<ProcessRunner> MakePosixProcessRunner(std::string fallback_interpreter);

// The directory that holds the running executable, or "." when unknown.
std::string ExecutableDirectory();

// The interpreter used without COMSPEC: korvel-cmd beside the running
// executable, else where the install put it.
std::string BundledInterpreter();

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (as some
// schedulers start a program), so that no file opened later takes the place
// of standard input or output. Called first thing in main.
void EnsureStandardDescriptors();

}  // namespace korvel

#endif  // KORVEL_PLATFORM_POSIX_POSIX_PROCESS_RUNNER_H_
