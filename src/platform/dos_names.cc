// SPDX-License-Identifier: MIT
#include "platform/dos_names.h"

namespace korvel {
namespace {

char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Glob over one part (name or extension), case folded, in one pass with
// one step back to the last "*": time in proportion to the part's length
// times the pattern's, whatever the stars. A "?" stands for one character,
// or for none once the part is used up ("FILE?.TXT" matches FILE.TXT).
bool PartMatches(std::string_view pattern, std::string_view part) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < part.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperByte(pattern[p]) == UpperByte(part[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
  return p == pattern.size();
}

void Split(std::string_view name, std::string_view& base, std::string_view& ext) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    base = name;
    ext = {};
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

}  // namespace

bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperByte(a[i]) != UpperByte(b[i])) return false;
  }
  return true;
}

std::string DosUpper(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = UpperByte(c);
  return out;
}

bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool DosPatternMatches(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base, pattern_ext, name_base, name_ext;
  Split(pattern, pattern_base, pattern_ext);
  Split(name, name_base, name_ext);
  return PartMatches(pattern_base, name_base) && PartMatches(pattern_ext, name_ext);
}

}  // namespace korvel
