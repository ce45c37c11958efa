// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_DOS_PATTERN_REFERENCE_H_
#define KORVEL_PLATFORM_DOS_PATTERN_REFERENCE_H_

#include <string_view>

#include "platform/dos_names.h"

namespace korvel {

// The plain recursive reading of DOS pattern matching, exponential in the
// stars: the oracle that the tests and the fuzzer hold DosPatternMatches
// to, on small cases only.
inline bool ReferencePartMatches(std::string_view pattern, std::string_view part) {
  if (pattern.empty()) return part.empty();
  if (pattern[0] == '*') {
    for (std::size_t skip = 0; skip <= part.size(); ++skip) {
      if (ReferencePartMatches(pattern.substr(1), part.substr(skip))) return true;
    }
    return false;
  }
  if (pattern[0] == '?') {
    return ReferencePartMatches(pattern.substr(1), part.empty() ? part : part.substr(1));
  }
  return !part.empty() && SameDosName(pattern.substr(0, 1), part.substr(0, 1)) &&
         ReferencePartMatches(pattern.substr(1), part.substr(1));
}

inline bool ReferenceDosPatternMatches(std::string_view pattern, std::string_view name) {
  auto base = [](std::string_view text) {
    std::size_t dot = text.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? text : text.substr(0, dot);
  };
  auto extension = [](std::string_view text) {
    std::size_t dot = text.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : text.substr(dot + 1);
  };
  return ReferencePartMatches(base(pattern), base(name)) &&
         ReferencePartMatches(extension(pattern), extension(name));
}

}  // namespace korvel

#endif  // KORVEL_PLATFORM_DOS_PATTERN_REFERENCE_H_
