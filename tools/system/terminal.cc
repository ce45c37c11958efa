// SPDX-License-Identifier: MIT
#include "system/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace korvel::tools::system {

bool InputIsTerminal() { return isatty(0) != 0; }

bool ReadHiddenLine(const char* prompt, std::string& line) {
  const bool terminal = InputIsTerminal();
  termios saved{};
  if (terminal) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    tcgetattr(0, &saved);
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // TCSAFLUSH also drops input typed but not yet read, so the line starts after the prompt.
    tcsetattr(0, TCSAFLUSH, &quiet);
  }
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    tcsetattr(0, TCSAFLUSH, &saved);
    // The Enter that ended the line was not echoed, so the cursor still stands behind the prompt.
    std::fputs("\n", stderr);
  }
  // getline removes only the "\n" of a CR LF end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return read;
}

}  // namespace korvel::tools::system
