// SPDX-License-Identifier: MIT
#include "protocol/settings_file.h"

namespace korvel::protocol {

// Looks up a key in a settings text: SettingIn gathers characters into lines, and each finished
// line is prepared, searched for the key and, if it holds it, replaces the value found so far.
std::string PreparedLine(std::string_view line) {
  // Cut before trimming, so leading blanks use up the width.
  std::string_view kept = line.substr(0, kSettingsLineWidth);
  while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
  while (!kept.empty() && kept.front() == ' ') kept.remove_prefix(1);
  std::string prepared(kept);
  for (char& c : prepared) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return prepared;
}

bool HoldsKey(std::string_view prepared, std::string_view key) {
  return prepared.find(key) != std::string_view::npos;
}

std::string ValueOf(std::string_view prepared) {
  const std::size_t equals = prepared.find('=');
  const std::size_t start = equals == std::string_view::npos ? 1 : equals + 2;
  // "PONAME =" puts start past the end, where substr would throw.
  return start >= prepared.size() ? "" : std::string(prepared.substr(start, kSettingsLineWidth));
}

std::optional<std::string> SettingIn(std::string_view text, std::string_view key) {
  std::optional<std::string> value;
  std::string line;
  bool after_lone_lf = false, pending = false;
  auto end_line = [&] {
    const std::string prepared = PreparedLine(line);
    if (HoldsKey(prepared, key)) value = ValueOf(prepared);
    line.clear();
    pending = false;
  };
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\x1a') break;  // the data ends here
    pending = true;
    if (c == '\0') continue;
    // A CR right after a lone LF is kept as text and ends no line.
    if (c == '\r' && !after_lone_lf) {
      if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
      end_line();
      continue;
    }
    after_lone_lf = c == '\n';
    line += c;
  }
  // The last line counts even without a CR.
  if (pending) end_line();
  return value;
}

}  // namespace korvel::protocol
