// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_POSIX_POSIX_CLOCK_H_
#define KORVEL_PLATFORM_POSIX_POSIX_CLOCK_H_

#include <memory>

#include "platform/clock.h"

namespace korvel {

// The local date.
std::unique_ptr<Clock> MakePosixClock();

}  // namespace korvel

#endif  // KORVEL_PLATFORM_POSIX_POSIX_CLOCK_H_
