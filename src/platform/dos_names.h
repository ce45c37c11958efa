// SPDX-License-Identifier: MIT
#ifndef KORVEL_PLATFORM_DOS_NAMES_H_
#define KORVEL_PLATFORM_DOS_NAMES_H_

#include <string>
#include <string_view>

namespace korvel {

// File names as DOS compares them: letters a to z equal their capitals,
// every other byte only itself.
bool SameDosName(std::string_view a, std::string_view b);
std::string DosUpper(std::string_view name);

bool HasWildcards(std::string_view pattern);

// Whether `name` matches the DOS pattern, compared without regard to case.
// Name and extension are matched apart, as DOS does: "*" matches any run of
// characters and "?" one character (or none at the end of a part), a
// pattern without a dot asks for a name without an extension, so "*.*"
// matches every name and "*" only names without a dot.
bool DosPatternMatches(std::string_view pattern, std::string_view name);

}  // namespace korvel

#endif  // KORVEL_PLATFORM_DOS_NAMES_H_
