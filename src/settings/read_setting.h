// SPDX-License-Identifier: MIT
#ifndef KORVEL_SETTINGS_READ_SETTING_H_
#define KORVEL_SETTINGS_READ_SETTING_H_

#include <string>
#include <string_view>

#include "protocol/settings_file.h"
#include "text/runtime.h"

namespace korvel {

using protocol::kSettingsFile;

// The value of `key` (passed in capitals) in POSTKEEP.INI of the working
// directory, by the file's lookup rule (protocol/settings_file.h): each
// line prepared (its first 60 characters, trimmed, in capitals), a line
// that holds the key anywhere matching, its value from the second
// character after its first "=". The last matching line wins; a key with
// nothing after its "=" is found, with an empty value. The file is opened
// and read whole on every call.
//
// Does not return when the file is missing or empty (its three-line message;
// the empty file is deleted) or when `strict` is set and no line holds the
// key (the key-not-found message): the run ends. Otherwise a key that no
// line holds gives the empty text. File failures go to the trap in force.
std::string ReadSetting(Runtime& rt, std::string_view key, bool strict);

// The same, and `secret` tells whether the line that gave the value holds
// the key POPASS (in any case): only such a value can hold the password.
std::string ReadSetting(Runtime& rt, std::string_view key, bool strict, bool& secret);

}  // namespace korvel

#endif  // KORVEL_SETTINGS_READ_SETTING_H_
