// SPDX-License-Identifier: MIT
#include "settings/settings.h"

#include "text/numbers.h"

namespace korvel {

// Formats the size limit for display; the mask keeps the blank FormatNumber puts before
// non-negative numbers.
std::string ShownLimit(const Settings& settings) {
  return settings.Masked.SizeLimitKb ? " " + std::string(kMaskedPassword)
                                     : FormatNumber(settings.SizeLimitKb);
}

}  // namespace korvel
