// SPDX-License-Identifier: MIT
#include "text/console.h"

#include <algorithm>

#include "text/failure.h"
#include "text/numbers.h"

namespace korvel {

// Lays texts and numbers out on rows of 80 columns and hands the bytes to the device. PrintText,
// PrintLine and PrintNumber all go through WriteItem, which keeps column_ at the place of the next
// character; a line end or a cleared screen sets it back to 1.
constexpr int kWidth = 80;

void Console::WriteItem(std::string_view item) {
  int left = kWidth + 1 - column_;
  // In column 60 left is 21, so 21 characters stay on the row and 22 start a new one. After a full
  // row left is 0.
  if (column_ != 1 && item.size() > static_cast<std::size_t>(left)) WriteLineEnd();
  // Runs of characters go to the device whole; only the margin splits them.
  while (!item.empty()) {
    if (column_ > kWidth) {
      if (device_.OutputIsScreen()) device_.Write("\r\n");
      column_ = 1;
    }
    std::size_t run = std::min(item.size(), static_cast<std::size_t>(kWidth + 1 - column_));
    device_.Write(item.substr(0, run));
    column_ += static_cast<int>(run);
    item.remove_prefix(run);
  }
}

void Console::WriteLineEnd() {
  device_.Write("\r\n");
  column_ = 1;
}

void Console::PrintLine(std::string_view text) {
  WriteItem(text);
  WriteLineEnd();
}

void Console::PrintText(std::string_view text) { WriteItem(text); }

void Console::PrintNumber(std::int64_t value, LineEnd end) {
  // The blank is part of the item and counts in the fit: 53 needs four columns.
  WriteItem(FormatNumber(value) + " ");
  if (end == LineEnd::kYes) WriteLineEnd();
}

void Console::TracePrint(std::string_view text) {
  if (debug_mode) PrintLine(text);
}

void Console::ClearScreen() {
  device_.ClearScreen();
  column_ = 1;
}

void Console::SetColours(int foreground, int background) {
  device_.SetColours(foreground, background);
}

void Console::WaitForKey() {
  if (!device_.ReadKey()) EndRun();
}

}  // namespace korvel
