// SPDX-License-Identifier: MIT
#include "platform/posix/posix_clock.h"

#include <time.h>

namespace korvel {

class PosixClock : public Clock {
 public:
  Date Today() override;
};

Date PosixClock::Today() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::unique_ptr<Clock> MakePosixClock() { return std::make_unique<PosixClock>(); }

}  // namespace korvel
