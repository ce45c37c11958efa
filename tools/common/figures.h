// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_FIGURES_H_
#define KORVEL_TOOLS_COMMON_FIGURES_H_

// A mailbox's figures, as CHKSTAT lists them. Sums are held at the ends of
// the range rather than wrapped: a store may report any size.

#include <climits>

namespace korvel::tools {

// a + b, held at the ends of the range rather than wrapped.
inline long long SaturatingSum(long long a, long long b) {
  long long sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? LLONG_MAX : LLONG_MIN;
}

struct Figures {
  long long messages = 0;
  long long bytes = 0;   // a size listing's "Not Shared", an age listing's "Bytes"
  long long shared = 0;  // a size listing's "Shared": bytes held once for several mailboxes
  long long old = 0;     // an age listing's messages older than the days asked for
  // Of those old messages: their bytes, and the time of the oldest
  // (seconds since 1970), for a warning that tells them; 0 for none.
  long long old_bytes = 0;
  long long oldest = 0;
};

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_FIGURES_H_
