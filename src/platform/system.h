// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_SYSTEM_H_
#define KORVEL_PLATFORM_SYSTEM_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korvel {

// The operating system the program was built for, as main() runs on it;
// the build chooses the implementation (platform/posix/ or
// platform/windows/). Making one first makes the process fit to run:
// standard input, output and error open (a scheduler may start it without
// them), and a closed output no reason to die. The platform's command
// line is CommandTail's.
class SystemPlatform {
 public:
  SystemPlatform(int argc, char** argv);
  ~SystemPlatform();
  SystemPlatform(const SystemPlatform&) = delete;
  SystemPlatform& operator=(const SystemPlatform&) = delete;

  Platform& platform();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// What the programs beside korvel (its interpreter, the post-office
// programs) need of the system, each the same on both.

// The system's file system alone.
std::unique_ptr<FileSystem> MakeSystemFileSystem();

// The text after the program's name, as DOS would have passed it: on
// Windows the raw command line's tail, on POSIX the arguments joined with
// single blanks.
std::string CommandTail(int argc, char** argv);

// Opens standard input, output and error where they are closed (a
// scheduler may start a program without them), and makes standard output
// and error binary: the programs end their lines themselves.
void ReadyStandardStreams();

// Sends standard output, the C library's and the process's, to the file
// `name` stands for, found or created as FileSystem::Open finds or creates
// it and emptied, or, for NUL, nowhere. False when the file cannot be had
// (it may not be a link, a pipe or a device); standard output is then as
// it was.
bool RedirectStandardOutput(std::string_view name);

}  // namespace korvel

#endif  // KORVEL_PLATFORM_SYSTEM_H_
