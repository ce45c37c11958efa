#ifndef KORVEL_TOOLS_COMMON_FIELDS_H_
#define KORVEL_TOOLS_COMMON_FIELDS_H_

// The fields of the stores' text lines.

#include <string>
#include <string_view>
#include <vector>

namespace korvel::tools {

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

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_FIELDS_H_
