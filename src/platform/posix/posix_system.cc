#include <csignal>
#include <string>

#include "platform/posix/posix_platform.h"
#include "platform/system.h"

namespace korvel {
namespace {

// The arguments joined with single blanks: what DOS would have passed
// after the program's name.
std::string CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

int ReadyProcess() {
  EnsureStandardDescriptors();
  std::signal(SIGPIPE, SIG_IGN);  // a closed output is no reason to fail
  return 0;
}

}  // namespace

struct SystemPlatform::Parts {
  Parts(int argc, char** argv)
      : ready(ReadyProcess()),
        processes(BundledInterpreter()),
        platform{console, files, processes, clock, CommandTail(argc, argv)} {
    files.RemoveAbandonedReplacements();
  }
  int ready;  // first: the console looks at the descriptors it fixed
  PosixConsole console;
  PosixFileSystem files;
  PosixProcessRunner processes;
  PosixClock clock;
  Platform platform;
};

SystemPlatform::SystemPlatform(int argc, char** argv)
    : parts_(std::make_unique<Parts>(argc, argv)) {}

SystemPlatform::~SystemPlatform() = default;

Platform& SystemPlatform::platform() { return parts_->platform; }

std::unique_ptr<FileSystem> MakeSystemFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace korvel
