// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_WINDOWS_WINDOWS_CLOCK_H_
#define KORVEL_PLATFORM_WINDOWS_WINDOWS_CLOCK_H_

#include <memory>

#include "platform/clock.h"

namespace korvel {

// The local date.
std::unique_ptr<Clock> MakeWindowsClock();

}  // namespace korvel

#endif  // KORVEL_PLATFORM_WINDOWS_WINDOWS_CLOCK_H_
