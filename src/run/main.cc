#include <csignal>
#include <string>

#include "platform/posix_platform.h"
#include "run/run_sequence.h"
#include "text/runtime.h"

// The command tail is the arguments joined with single blanks, as DOS
// would have passed the text after the program's name.
int main(int argc, char** argv) {
  korvel::EnsureStandardDescriptors();
  std::signal(SIGPIPE, SIG_IGN);  // a closed output is no reason to fail
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  korvel::PosixConsole console;
  korvel::PosixFileSystem files;
  korvel::PosixProcessRunner processes(korvel::BundledInterpreter());
  korvel::PosixClock clock;
  korvel::Platform platform{console, files, processes, clock, command_line};
  korvel::Runtime rt(platform);
  return korvel::Korvel(rt);
}
