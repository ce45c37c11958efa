// SPDX-License-Identifier: MIT
#ifndef KORVEL_SETTINGS_SETTINGS_H_
#define KORVEL_SETTINGS_SETTINGS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

constexpr std::string_view kMaskedPassword = "********";

// The values of POSTKEEP.INI the run works with, filled once (by
// LoadSettings in a check run, or ShowCurrentSettings for "/C") and only
// read afterwards. Texts are upper case, as the lookup returns them.
struct Settings {
  std::string PoName;
  std::string PoPath;
  std::string PoPass;                     // a secret: goes only onto the post-office command lines
  std::array<std::string, 4> AdminNames;  // ADMIN1 to ADMIN4; empty = none
  std::int32_t SizeLimitKb = 0;           // KBytes of 1000 bytes
  std::string MsgLogDays;                 // as loaded, read as a number where used
  std::string TrashDays;
  // 1 once a check run's load has begun: from then on a key that the file
  // does not hold ends the run. Never set back.
  std::int16_t StrictLookup = 0;

  // Which values were read from a line that holds the POPASS key (a file
  // with LF line ends reads as one line, and a key matches inside another
  // line): only such a value can hold the password, and it is shown on the
  // console and written to reports and messages as "********", whole.
  // Decided where the value is read, so that what shows a value never
  // searches it for the password; a value that merely equals the
  // password's text is shown as it is. Recipient lines take the values
  // unmasked: a report must go where the file says.
  struct MaskedValues {
    bool PoName = false, PoPath = false;
    std::array<bool, 4> AdminNames{};
    bool SizeLimitKb = false, MsgLogDays = false, TrashDays = false;
  } Masked;
};

// A value as it may be shown: itself, or "********" when masked.
inline std::string_view Shown(const std::string& value, bool masked) {
  return masked ? kMaskedPassword : std::string_view(value);
}

// SizeLimitKb in FormatNumber form (a blank before a number that is not
// negative), or a blank and "********" when masked.
std::string ShownLimit(const Settings& settings);

}  // namespace korvel

#endif  // KORVEL_SETTINGS_SETTINGS_H_
