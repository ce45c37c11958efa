#include "platform/dos_names.h"

namespace korvel {
namespace {

char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Glob over one part (name or extension), case folded.
bool PartMatches(std::string_view pattern, std::string_view part) {
  if (pattern.empty()) return part.empty();
  if (pattern[0] == '*') {
    for (std::size_t skip = 0; skip <= part.size(); ++skip) {
      if (PartMatches(pattern.substr(1), part.substr(skip))) return true;
    }
    return false;
  }
  if (pattern[0] == '?') {
    // A trailing "?" may stand for nothing, as in "FILE?.TXT" matching FILE.TXT.
    if (part.empty()) return PartMatches(pattern.substr(1), part);
    return PartMatches(pattern.substr(1), part.substr(1));
  }
  if (part.empty() || UpperByte(pattern[0]) != UpperByte(part[0])) return false;
  return PartMatches(pattern.substr(1), part.substr(1));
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
