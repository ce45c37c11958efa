// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_INTERPRETER_LAUNCH_H_
#define KORVEL_TOOLS_INTERPRETER_LAUNCH_H_

// What korvel-cmd needs of the operating system beyond what
// platform/system.h gives every program: the search for a program and its
// start. The build chooses launch_posix.cc or launch_windows.cc.

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace korvel::tools::interpreter {

// The directories of PATH, in order, spelt as the system spells them
// (on Windows in UTF-8, so that a folder named in any script is found).
std::vector<std::string> PathDirectories();

// The name to run of the first of `candidates` (DOS names without
// wildcards, in the order DOS tries them) that stands for a file of
// `directory` (as PathDirectories spells it; "" for the names as they
// stand) that may be run; "" when none does. A candidate stands for the
// file whose name equals it without regard to case, the first in byte
// order where several do, as the file system finds names.
std::string FindRunnable(FileSystem& files, const std::string& directory,
                         const std::vector<std::string>& candidates);

// Runs `program` (a full name that FindRunnable gave) with the line's
// words after the first as its arguments, `rest` being those words as the
// line spelled them, and returns the status of the line. On POSIX the
// program takes the interpreter's place; on Windows it is waited for.
// Returns -1 when it could not be started.
int RunProgram(const std::string& program, const std::vector<std::string>& words,
               std::string_view rest);

}  // namespace korvel::tools::interpreter

#endif  // KORVEL_TOOLS_INTERPRETER_LAUNCH_H_
