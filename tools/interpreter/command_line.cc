// SPDX-License-Identifier: MIT
#include "interpreter/command_line.h"

namespace korvel::tools::interpreter {

// Cuts command lines and lists into pieces by scanning once from left to right, with no quoting.
// The functions share no state; a caller takes redirections out first, then splits what is left
// into words or skips some to get the rest as it was spelled.
std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

std::string_view AfterWords(std::string_view line, int count) {
  std::size_t i = 0;
  for (int word = 0; word < count; ++word) {
    while (i < line.size() && line[i] == ' ') ++i;
    while (i < line.size() && line[i] != ' ') ++i;
  }
  while (i < line.size() && line[i] == ' ') ++i;
  // When the line has fewer than `count` words, i stops at its size and the rest is empty.
  return line.substr(i);
}

std::string TakeRedirection(std::string& line) {
  std::string target;
  for (std::size_t at; (at = line.find('>')) != std::string::npos;) {
    std::size_t start = line.find_first_not_of(' ', at + 1);
    // A ">" with nothing after it gives an empty target, even when an earlier one named a file.
    if (start == std::string::npos) start = line.size();
    std::size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    target = line.substr(start, end - start);
    // Takes out at least the ">" itself, so the loop ends.
    line.erase(at, end - at);
  }
  return target;
}

std::vector<std::string> SplitList(std::string_view list, char separator) {
  std::vector<std::string> items;
  while (!list.empty()) {
    std::size_t at = list.find(separator);
    std::string_view item = list.substr(0, at);
    if (!item.empty()) items.emplace_back(item);
    list = at == std::string_view::npos ? std::string_view() : list.substr(at + 1);
  }
  return items;
}

}  // namespace korvel::tools::interpreter
