// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_CONSOLE_DEVICE_H_
#define KORVEL_PLATFORM_CONSOLE_DEVICE_H_

#include <string_view>

namespace korvel {

// The text screen and keyboard, or whatever standard output and input have
// been redirected to. Knows nothing of columns: the console above it counts
// them and sends the line ends that its 80-column rules call for.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Writes bytes of code page 437 as they stand. A screen shows them as
  // their glyphs; redirected output receives them unchanged.
  virtual void Write(std::string_view bytes) = 0;

  // Clear the screen (cursor to row 1, column 1) and set the colours of what
  // is written next: DOS colour numbers, foreground 0 to 15, background 0 to
  // 7. Both write nothing when output is redirected.
  virtual void ClearScreen() = 0;
  virtual void SetColours(int foreground, int background) = 0;

  // True when output goes to a screen, false when it is redirected.
  virtual bool OutputIsScreen() const = 0;
  // True when input comes from the keyboard, false when it is redirected.
  virtual bool InputIsKeyboard() const = 0;

  // Waits for one key and consumes it without showing it; a function or
  // cursor key is one key. From redirected input one byte is read. False at
  // the end of redirected input, when no key will ever come.
  virtual bool ReadKey() = 0;
  // Throws away keys already typed and not yet read.
  virtual void DiscardTypeahead() = 0;
  virtual void Pause(int milliseconds) = 0;

  // Sends everything written so far on its way; done before a child process
  // starts and before a key is awaited.
  virtual void Flush() = 0;
  // Leaves the terminal as the program found it. Safe to call at any time.
  virtual void Restore() = 0;
};

}  // namespace korvel

#endif  // KORVEL_PLATFORM_CONSOLE_DEVICE_H_
