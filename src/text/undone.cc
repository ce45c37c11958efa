// SPDX-License-Identifier: MIT
#include "text/undone.h"

#include <algorithm>

namespace korvel {

// Keeps one entry per distinct text, found by a search from the front, and joins them into a
// single line for the end of the run.
void Undone::Add(std::string_view what, const std::vector<std::string>& said) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& entry) { return entry.what == what; });
  if (it == entries_.end()) {
    // Starts at 0 because the increment below counts first and repeated notes alike.
    it = entries_.insert(entries_.end(), Entry{std::string(what), 0, said});
  }
  ++it->times;
}

std::string Undone::Line() const {
  std::string line = "Not done as asked:";
  const char* separator = " ";
  for (const Entry& entry : entries_) {
    line.append(separator).append(entry.what);
    if (entry.times > 1) line.append(" (").append(std::to_string(entry.times)).append(" times)");
    separator = "; ";
  }
  return line;
}

}  // namespace korvel
