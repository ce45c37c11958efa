#include "platform/windows/windows_platform.h"

namespace korvel {

Date WindowsClock::Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

}  // namespace korvel
