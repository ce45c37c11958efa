// SPDX-License-Identifier: MIT
#ifndef KORVEL_PROTOCOL_SETTINGS_FILE_H_
#define KORVEL_PROTOCOL_SETTINGS_FILE_H_

// POSTKEEP.INI and its lookup rule, for korvel and for the programs that
// read it too (a store's test sender opens the store korvel's nightly
// run would).
//
// A line counts as its first 60 characters, trimmed of blanks at its end
// and then its start and turned to capitals: the prepared line. It holds
// a key when the key stands anywhere in it; its value runs from the
// second character after its first "=" (from the second character of the
// line when it has none). The last line that holds the key gives its
// value.

#include <optional>
#include <string>
#include <string_view>

namespace korvel::protocol {

inline constexpr std::string_view kSettingsFile = "POSTKEEP.INI";
inline constexpr std::size_t kSettingsLineWidth = 60;

// The keys of the post office, which its programs are started with; the
// checks' limits are their own (protocol/checks.h).
inline constexpr std::string_view kPoNameKey = "PONAME";
inline constexpr std::string_view kPoPassKey = "POPASS";
inline constexpr std::string_view kPoPathKey = "POPATH";

// The prepared line of a line as read.
std::string PreparedLine(std::string_view line);
// Whether the prepared line holds `key` (in capitals), and its value.
bool HoldsKey(std::string_view prepared, std::string_view key);
std::string ValueOf(std::string_view prepared);

// The value of `key` in a settings file's whole text, its lines read as
// korvel reads a text file's (a line ends at CR, a LF after it skipped, a
// NUL passed over, Ctrl-Z the end of the data); none where no line holds
// it.
std::optional<std::string> SettingIn(std::string_view text, std::string_view key);

}  // namespace korvel::protocol

#endif  // KORVEL_PROTOCOL_SETTINGS_FILE_H_
