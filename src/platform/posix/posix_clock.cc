// SPDX-License-Identifier: MIT
#include "platform/posix/posix_clock.h"

#include <time.h>

#include <cstdio>

namespace korvel {

// Reads the system's clocks: the wall clock, broken down into local time, for the date and the
// timestamp, and the monotonic clock for seconds. No state is shared and each call takes its own
// reading, so a date and a timestamp asked for on either side of midnight may disagree.
class PosixClock : public Clock {
 public:
  Date Today() override;
  std::string Timestamp() override;
  double Seconds() override;
};

Date PosixClock::Today() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string PosixClock::Timestamp() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // The sign is printed apart from the digits, since -30 / 60 is 0 and would lose it: -12600
  // seconds give -210 minutes, printed as -03:30.
  const long offset = local.tm_gmtoff / 60;  // minutes east of UTC
  const long away = offset < 0 ? -offset : offset;
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, offset < 0 ? '-' : '+', away / 60, away % 60);
  return text;
}

double PosixClock::Seconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::unique_ptr<Clock> MakePosixClock() { return std::make_unique<PosixClock>(); }

}  // namespace korvel
