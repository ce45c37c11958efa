// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_TEXT_H_
#define KORVEL_TOOLS_COMMON_TEXT_H_

// The lines and fields of the text files the post-office programs read:
// settings, user directories, message files. A blank is a space or a tab.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::tools {

// `text` without the blanks at either end.
inline std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// `line(text, number)` for each line of `text`, numbered from 1, without
// its LF or the CR before it; a last line without a line end counts, an
// empty text has no line.
template <class Line>
void EachLine(std::string_view text, Line&& line) {
  for (std::size_t number = 1; !text.empty(); ++number) {
    std::size_t end = text.find('\n');
    std::string_view row = text.substr(0, end);
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    line(row, number);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// `text` cut at every `separator`: one field more than it holds
// separators, empty ones kept.
inline std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    std::size_t at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The settings' patterns: `pattern` with each "%" and letter of `values`
// replaced by its value and "%%" by "%"; a "%" and any other character
// stay as they are.
std::string Expand(std::string_view pattern,
                   std::initializer_list<std::pair<char, std::string_view>> values);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_TEXT_H_
