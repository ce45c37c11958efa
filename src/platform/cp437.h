// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_CP437_H_
#define KORVEL_PLATFORM_CP437_H_

#include <string>
#include <string_view>

namespace korvel {

// Code page 437 text as UTF-8, for a terminal: bytes 128 to 255 become the
// characters DOS shows for them (196 a box rule, 254 a small square); bytes
// below 128 stay as they are.
std::string Cp437ToUtf8(std::string_view bytes);

// The same for the screen, as DOS's screen showed text: a control byte
// shows its character (27 an arrow, 1 a face, 127 a house), but for bell,
// backspace, tab, line feed and carriage return, which act. Text from the
// post office's data thus cannot move the cursor, retitle the terminal or
// clear it.
std::string Cp437ToScreenUtf8(std::string_view bytes);

// The same characters as UTF-16, for a system whose screen and file names
// speak it.
std::u16string Cp437ToUtf16(std::string_view bytes);

// UTF-16 text back in code page 437. A character that the code page lacks
// becomes `missing`; false when there was one.
bool Utf16ToCp437(std::u16string_view text, std::string& bytes, char missing = '?');

// Whether `text` is UTF-8: shortest forms only, no surrogate, nothing
// past U+10FFFF.
bool IsUtf8(std::string_view text);

// UTF-8 text in code page 437: false when a character is missing from it
// (then '?') or the text is no UTF-8 (each byte that is none a '?').
bool Utf8ToCp437(std::string_view text, std::string& bytes);

}  // namespace korvel

#endif  // KORVEL_PLATFORM_CP437_H_
