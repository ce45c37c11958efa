// SPDX-License-Identifier: MIT
#include "platform/windows/windows_clock.h"

#include <windows.h>

namespace korvel {

class WindowsClock : public Clock {
 public:
  Date Today() override;
};

Date WindowsClock::Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

std::unique_ptr<Clock> MakeWindowsClock() { return std::make_unique<WindowsClock>(); }

}  // namespace korvel
