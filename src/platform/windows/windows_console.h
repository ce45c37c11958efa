// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_WINDOWS_WINDOWS_CONSOLE_H_
#define KORVEL_PLATFORM_WINDOWS_WINDOWS_CONSOLE_H_

#include <memory>

#include "platform/console_device.h"

namespace korvel {

// Standard output and input. On a console, text goes out through
// WriteConsoleW with code page 437 mapped to its characters, and colours
// are console attributes; redirected output gets the bytes unchanged and
// nothing else. The console's colours and input mode are put back at the
// end, at Ctrl+C, Ctrl+Break and when the console window is closed.
std::unique_ptr<ConsoleDevice> MakeWindowsConsole();

}  // namespace korvel

#endif  // KORVEL_PLATFORM_WINDOWS_WINDOWS_CONSOLE_H_
