// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_CLOCK_H_
#define KORVEL_PLATFORM_CLOCK_H_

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
};

}  // namespace korvel

#endif  // KORVEL_PLATFORM_CLOCK_H_
