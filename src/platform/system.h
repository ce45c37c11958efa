#ifndef KORVEL_PLATFORM_SYSTEM_H_
#define KORVEL_PLATFORM_SYSTEM_H_

#include <memory>

#include "platform/platform.h"

namespace korvel {

// The operating system the program was built for, as main() runs on it;
// the build chooses the implementation (platform/posix/ or
// platform/windows/). Making one first
// makes the process fit to run: standard input, output and error open (a
// scheduler may start it without them), and a closed output no reason to
// die. The platform's command line is the text after the program's name,
// as DOS would have passed it: on Windows the raw command line's tail, on
// POSIX the arguments joined with single blanks.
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

// The system's file system alone, for the programs that play the post
// office's part beside korvel.
std::unique_ptr<FileSystem> MakeSystemFileSystem();

}  // namespace korvel

#endif  // KORVEL_PLATFORM_SYSTEM_H_
