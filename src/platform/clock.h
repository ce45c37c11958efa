// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_CLOCK_H_
#define KORVEL_PLATFORM_CLOCK_H_

#include <string>

namespace korvel {

struct Date {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Today's date by the system clock, local time.
  virtual Date Today() = 0;
  // Now, local time, as ISO 8601 with its offset from UTC to the minute
  // ("2026-12-25T03:00:00+01:00"), so that a record read elsewhere tells
  // the instant.
  virtual std::string Timestamp() = 0;
  // Seconds on a clock that only goes forward, from an origin of its own:
  // for how long something took, whatever the wall clock does meanwhile.
  virtual double Seconds() = 0;
};

}  // namespace korvel

#endif  // KORVEL_PLATFORM_CLOCK_H_
