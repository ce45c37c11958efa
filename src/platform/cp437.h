#ifndef KORVEL_PLATFORM_CP437_H_
#define KORVEL_PLATFORM_CP437_H_

#include <string>
#include <string_view>

namespace korvel {

// Code page 437 text as UTF-8, for a terminal: bytes 128 to 255 become the
// characters DOS shows for them (196 a box rule, 254 a small square); bytes
// below 128 stay as they are.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace korvel

#endif  // KORVEL_PLATFORM_CP437_H_
