// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_LEGACY_SECRET_H_
#define KORVEL_TOOLS_MAILHOST_LEGACY_SECRET_H_

// The first form of a store's secret, which the Maildir programs wrote
// before the system's crypt(3) made it (mailhost/secret.h), and which is
// still read: a file of one line,
//
//   korvel-sha256$ROUNDS$SALT$HASH
//
// SALT and HASH in lower-case hexadecimal, HASH being SHA-256 applied
// ROUNDS times, first to SALT and the password, then to the last result,
// SALT and the password. The password is taken in capitals, as korvel
// passes it (POSTKEEP.INI's values are read in capitals), so it compares
// without regard to case as the post office's own programs compare it. The
// file never holds the password itself.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::tools::mailhost {

std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

constexpr unsigned kSecretRounds = 4096;

// The secret line for `password`, with `salt` (raw bytes) and `rounds`.
std::string MakeLegacySecret(std::string_view password, std::string_view salt,
                             unsigned rounds = kSecretRounds);

// Whether `line` (trailing blanks and line ends ignored) is a well-formed
// secret of this form for `password`. A line of another form matches
// nothing.
bool LegacySecretMatches(std::string_view line, std::string_view password);

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_LEGACY_SECRET_H_
