#ifndef KORVEL_SETTINGS_SETTINGS_H_
#define KORVEL_SETTINGS_SETTINGS_H_

#include <array>
#include <cstdint>
#include <string>

namespace korvel {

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
};

}  // namespace korvel

#endif  // KORVEL_SETTINGS_SETTINGS_H_
