// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_SYSTEM_TERMINAL_H_
#define KORVEL_TOOLS_SYSTEM_TERMINAL_H_

// The terminal, for a program that asks for a password.

#include <string>

namespace korvel::tools::system {

// Whether standard input is a terminal.
bool InputIsTerminal();

// One line of standard input without its line end; on a terminal after
// `prompt` (on standard error), its echo off meanwhile. False at the end
// of the input.
bool ReadHiddenLine(const char* prompt, std::string& line);

}  // namespace korvel::tools::system

#endif  // KORVEL_TOOLS_SYSTEM_TERMINAL_H_
