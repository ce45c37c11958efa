// SPDX-License-Identifier: MIT
#ifndef KORVEL_TEXT_CONSOLE_H_
#define KORVEL_TEXT_CONSOLE_H_

#include <cstdint>
#include <string_view>

#include "platform/console_device.h"

namespace korvel {

enum class LineEnd { kNo, kYes };

// The 80-column console. Output goes to it as items, each a text or a
// number in printed form:
// - an item that does not fit on the rest of the row starts a new row
//   first, unless the cursor is in column 1 (an item longer than 80 still
//   wraps at the margin);
// - writing column 80 fills the row; the next character goes to the next
//   row, and a line end there only ends the full row, never adds an empty
//   one;
// - redirected output wraps nothing at the margin but counts the column
//   all the same, so the first rule still starts its new rows.
// Every line end is written as CR LF. Nothing here fails.
class Console {
 public:
  explicit Console(ConsoleDevice& device) : device_(device) {}

  void PrintLine(std::string_view text);
  void PrintText(std::string_view text);
  // " 7 ", "-7 ", " 0 ": the text form of FormatNumber and one blank.
  void PrintNumber(std::int64_t value, LineEnd end = LineEnd::kNo);
  // PrintLine in debug mode; nothing otherwise.
  void TracePrint(std::string_view text);
  void ClearScreen();
  void SetColours(int foreground, int background);
  // Waits for one key and throws it away. At the end of redirected input no
  // key will come, and the run ends (EndRun).
  void WaitForKey();

  bool debug_mode = false;
  int column() const { return column_; }
  ConsoleDevice& device() { return device_; }

 private:
  void WriteItem(std::string_view item);
  void WriteLineEnd();

  ConsoleDevice& device_;
  int column_ = 1;  // 1 to 81; 81 when the row is full
};

}  // namespace korvel

#endif  // KORVEL_TEXT_CONSOLE_H_
