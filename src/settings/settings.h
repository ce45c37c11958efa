#ifndef KORVEL_SETTINGS_SETTINGS_H_
#define KORVEL_SETTINGS_SETTINGS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

// The values of POSTKEEP.INI the run works with, filled once (by
// LoadSettings in a check run, or ShowCurrentSettings for "/C") and only
// read afterwards. Texts are upper case, as the lookup returns them.
struct Settings {
  std::string PoName;
  std::string PoPath;
  std::string PoPass;  // a secret: goes only onto the post-office command lines
  // The POPASS of the file when "/W" gave PoPass instead: never used, but
  // a secret all the same.
  std::string PoPassInFile;
  std::array<std::string, 4> AdminNames;  // ADMIN1 to ADMIN4; empty = none
  std::int32_t SizeLimitKb = 0;           // KBytes of 1000 bytes
  std::string MsgLogDays;                 // as loaded, read as a number where used
  std::string TrashDays;
  // 1 once a check run's load has begun: from then on a key that the file
  // does not hold ends the run. Never set back.
  std::int16_t StrictLookup = 0;
};

constexpr std::string_view kMaskedPassword = "********";

// `text` as it may be shown or written to a file: every occurrence of the
// password (PoPass, and PoPassInFile) in it is replaced by "********",
// however short the password. For values that come from the settings file
// (which can hold the password inside another key's value): the program's
// own fixed texts are never passed here.
std::string MaskPassword(const Settings& settings, std::string_view text);

}  // namespace korvel

#endif  // KORVEL_SETTINGS_SETTINGS_H_
