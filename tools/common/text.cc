// SPDX-License-Identifier: MIT
#include "common/text.h"

namespace korvel::tools {

// Fills a pattern in one pass, so a "%" within a value is not expanded again. With 'n' as "pat",
// "%n%%%x%" gives "pat%%x%". Where a letter is given twice, its last value counts.
std::string Expand(std::string_view pattern,
                   std::initializer_list<std::pair<char, std::string_view>> values) {
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      text += pattern[i];
      continue;
    }
    if (pattern[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    std::string_view replaced = pattern.substr(i, 2);  // an unknown letter stays with its "%"
    for (const auto& [letter, value] : values) {
      if (letter == pattern[i + 1]) replaced = value;
    }
    text += replaced;
    ++i;
  }
  return text;
}

}  // namespace korvel::tools
