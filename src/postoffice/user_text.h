// SPDX-License-Identifier: MIT
#ifndef KORVEL_POSTOFFICE_USER_TEXT_H_
#define KORVEL_POSTOFFICE_USER_TEXT_H_

#include <initializer_list>
#include <string_view>

#include "text/runtime.h"

namespace korvel {

// A text the administrator leaves for the users of a check, which IMPORT
// includes in their warnings. The probe tells whether `probed` is missing
// or empty; if so it prints its two console lines (each given as the items
// it is written in) on every run and deletes `deleted`, the empty file the
// probe itself may have made. A file the probe could not look at is kept.
using TextItems = std::initializer_list<std::string_view>;
bool ProbeUserText(Runtime& rt, std::string_view probed, std::string_view deleted, TextItems first,
                   TextItems second);

}  // namespace korvel

#endif  // KORVEL_POSTOFFICE_USER_TEXT_H_
