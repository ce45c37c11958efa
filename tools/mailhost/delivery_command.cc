// SPDX-License-Identifier: MIT
#include "mailhost/delivery_command.h"

#include <algorithm>

#include "system/command.h"

namespace korvel::tools::mailhost {

// Splits a configured command line into words, fills in the user's details and runs the result
// with one message on its standard input. Splitting comes before filling in, so a login holding a
// blank stays inside one argument. Delivery then feeds a pipe and watches for the child's end
// within a time limit. Success needs both exit status 0 and a pipe that shows the message was read
// in full.
std::vector<std::string> ParseDeliveryCommand(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // At the last word the search gives npos, which min turns into the text's end; "lda  -d %u"
    // becomes "lda", "-d" and "%u".
    std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    words.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

std::vector<std::string> DeliveryCommandFor(const std::vector<std::string>& words, const User& user,
                                            std::string_view domain) {
  std::vector<std::string> command;
  for (const std::string& word : words) {
    command.push_back(Expand(word, {{'u', user.login}, {'n', user.name}, {'d', domain}}));
  }
  return command;
}

bool DeliverByCommand(const std::vector<std::string>& command, const std::string& message,
                      int seconds, std::string& problem) {
  if (command.empty()) {
    problem = "no delivery command";
    return false;
  }
  // Its own output must not mix into a listing or korvel's console: it
  // joins its standard error, whose last line a complaint quotes.
  problem = system::CommandProblem(
      command, system::RunCommand(command, message, seconds, system::CommandOutput{}), seconds);
  return problem.empty();
}

}  // namespace korvel::tools::mailhost
