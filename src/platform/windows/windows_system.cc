#include "platform/system.h"
#include "platform/windows/windows_platform.h"

namespace korvel {
namespace {

int ReadyProcess() {
  EnsureStandardHandles();
  // No dialog box waits for a click that never comes when a drive is not
  // ready: the failure comes back as an error code instead.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return 0;
}

}  // namespace

// The command tail comes from the raw command line, as DOS passed it:
// blanks and quotes as typed, which argv would have lost.
struct SystemPlatform::Parts {
  Parts()
      : ready(ReadyProcess()),
        processes(BundledInterpreter()),
        platform{console, files, processes, clock, Narrow(CommandTail(GetCommandLineW()))} {
    files.RemoveAbandonedReplacements();
  }
  int ready;  // first: the console looks at the handles it fixed
  WindowsConsole console;
  WindowsFileSystem files;
  WindowsProcessRunner processes;
  WindowsClock clock;
  Platform platform;
};

SystemPlatform::SystemPlatform(int, char**) : parts_(std::make_unique<Parts>()) {}

SystemPlatform::~SystemPlatform() = default;

Platform& SystemPlatform::platform() { return parts_->platform; }

std::unique_ptr<FileSystem> MakeSystemFileSystem() { return std::make_unique<WindowsFileSystem>(); }

}  // namespace korvel
