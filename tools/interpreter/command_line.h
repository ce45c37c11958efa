// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_INTERPRETER_COMMAND_LINE_H_
#define KORVEL_TOOLS_INTERPRETER_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace korvel::tools::interpreter {

// How korvel-cmd reads the line it is given: words are separated by
// blanks (character 32) only; nothing is quoted or escaped.

// The words of `line`, none empty, none holding a blank.
std::vector<std::string> SplitWords(std::string_view line);

// The rest of `line` after its first `count` words and the blanks after
// them.
std::string_view AfterWords(std::string_view line, int count);

// Takes every "> target" out of `line` (the target is the word after the
// ">", blanks before it allowed) and returns the last target, as DOS lets
// the last redirection count; "" when the line has none. Afterwards the
// line holds no ">".
std::string TakeRedirection(std::string& line);

// The items of a list such as PATH, in order, the empty ones left out.
std::vector<std::string> SplitList(std::string_view list, char separator);

}  // namespace korvel::tools::interpreter

#endif  // KORVEL_TOOLS_INTERPRETER_COMMAND_LINE_H_
