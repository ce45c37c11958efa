#include <time.h>

#include "platform/posix/posix_platform.h"

namespace korvel {

Date PosixClock::Today() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace korvel
