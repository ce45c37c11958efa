// SPDX-License-Identifier: MIT
#include "platform/windows/windows_clock.h"

#include <windows.h>

#include <cstdio>

namespace korvel {

class WindowsClock : public Clock {
 public:
  Date Today() override;
  std::string Timestamp() override;
  double Seconds() override;
};

Date WindowsClock::Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

// The offset is the difference of local and universal time at this
// instant, daylight saving time included.
std::string WindowsClock::Timestamp() {
  SYSTEMTIME utc, local;
  // The clock is read once and local time is computed from that reading. Two separate readings
  // could fall on different sides of a second and spoil the offset.
  GetSystemTime(&utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  FILETIME utc_file, local_file;
  SystemTimeToFileTime(&utc, &utc_file);
  SystemTimeToFileTime(&local, &local_file);
  // Joins the two halves of a FILETIME into one count of 100-nanosecond ticks, 600000000 to the
  // minute.
  auto ticks = [](const FILETIME& t) {
    return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                  t.dwLowDateTime);
  };
  const long long offset = (ticks(local_file) - ticks(utc_file)) / 600000000LL;  // minutes
  // The sign is printed on its own, so hours and minutes are taken from the absolute value: an
  // offset of -210 minutes gives 210, then 3 and 30, printed as "-03:30".
  const long long away = offset < 0 ? -offset : offset;
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02lld:%02lld", local.wYear,
                local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                offset < 0 ? '-' : '+', away / 60, away % 60);
  return text;
}

// The counter starts at no particular time of day, so only the difference between two results
// means anything.
double WindowsClock::Seconds() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::unique_ptr<Clock> MakeWindowsClock() { return std::make_unique<WindowsClock>(); }

}  // namespace korvel
