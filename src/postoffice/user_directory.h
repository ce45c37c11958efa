#ifndef KORVEL_POSTOFFICE_USER_DIRECTORY_H_
#define KORVEL_POSTOFFICE_USER_DIRECTORY_H_

#include <string>
#include <string_view>

#include "settings/settings.h"
#include "text/runtime.h"

namespace korvel {

constexpr std::string_view kUserDirectory = "NAMES.TMP";

// Has EXPORT write the post office's user directory to NAMES.TMP, for the
// lookups of cut names. Shows a line of one blank on every run, and in debug
// mode its title and the command's display. EXPORT's outcome is not looked
// at.
void ExportNames(Runtime& rt, const Settings& settings);

// The full name of a user whose listed name may have been cut to the
// listing's 20 columns. NAMES.TMP is read from its first line; the first
// line that holds both "Name:" and `name` (anywhere, case counting) gives
// the result: the line from its sixth character, at most 50 characters,
// trimmed of blanks. `name` unchanged when no line matches or the file
// cannot be read. The file is closed again before returning.
std::string ResolveFullName(Runtime& rt, const std::string& name);

}  // namespace korvel

#endif  // KORVEL_POSTOFFICE_USER_DIRECTORY_H_
