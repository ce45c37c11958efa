// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_WINDOWS_WINDOWS_TEXT_H_
#define KORVEL_PLATFORM_WINDOWS_WINDOWS_TEXT_H_

#include <string>
#include <string_view>

namespace korvel {

// Text of code page 437, the program's own, as the wide text Windows
// speaks, and back; a character the code page lacks comes back as "?".
std::wstring Wide(std::string_view cp437);
std::string Narrow(std::wstring_view wide);
// Full names are for the system only, never shown: kept whole as UTF-8.
std::string Utf8(std::wstring_view wide);
std::wstring FromUtf8(std::string_view utf8);

// The value of an environment variable; "" when it is unset.
std::wstring EnvironmentVariable(const wchar_t* name);

// What follows the program's name on a Windows command line, the blanks
// after the name skipped: the name ends at its closing quote when it
// starts with one, else at the first blank or tab, as the C runtime reads
// it.
std::wstring_view CommandTail(std::wstring_view command_line);

}  // namespace korvel

#endif  // KORVEL_PLATFORM_WINDOWS_WINDOWS_TEXT_H_
