// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_POSIX_POSIX_CONSOLE_H_
#define KORVEL_PLATFORM_POSIX_POSIX_CONSOLE_H_

#include <memory>

#include "platform/console_device.h"

namespace korvel {

// Standard output and input. On a terminal, VT sequences clear the screen and
// set colours, and code page 437 is shown as UTF-8; redirected output gets
// the bytes unchanged and no control sequences at all, or, with
// `text_output`, the terminal's text with LF line ends, for a log.
std::unique_ptr<ConsoleDevice> MakePosixConsole(bool text_output);

}  // namespace korvel

#endif  // KORVEL_PLATFORM_POSIX_POSIX_CONSOLE_H_
