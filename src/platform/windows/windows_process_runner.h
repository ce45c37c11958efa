// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_WINDOWS_WINDOWS_PROCESS_RUNNER_H_
#define KORVEL_PLATFORM_WINDOWS_WINDOWS_PROCESS_RUNNER_H_

#include <memory>
#include <string>

#include "platform/process_runner.h"

namespace korvel {

// Runs the program named by COMSPEC, or the bundled interpreter beside the
// running executable when COMSPEC is unset or empty, as
// "INTERPRETER /C LINE": the line goes on the command line verbatim, since
// the interpreter parses its own command line.
std::unique_ptr<ProcessRunner> MakeWindowsProcessRunner(std::wstring fallback_interpreter);

// Starts `program` with the command line `command_line` (its own name
// first, as Windows passes it), sharing the console and the standard
// handles, and waits for it. Returns its exit status, or -1 with
// GetLastError set when it could not be started.
long RunAndWait(const std::wstring& program, std::wstring command_line);

// The directory that holds the running executable.
std::wstring ExecutableDirectory();

// The interpreter used without COMSPEC: korvel-cmd.exe beside the running
// executable.
std::wstring BundledInterpreter();

// Gives each of standard input, output and error that is missing (as a
// scheduler may start a program) the NUL device, so that every write and
// read has somewhere to go. Called first thing in main.
void EnsureStandardHandles();

}  // namespace korvel

#endif  // KORVEL_PLATFORM_WINDOWS_WINDOWS_PROCESS_RUNNER_H_
