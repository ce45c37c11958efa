// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_SECRET_H_
#define KORVEL_TOOLS_MAILHOST_SECRET_H_

// A store's secret: what the post-office password is checked against, a
// file of one line that never holds the password itself. The line is a
// hash the system's crypt(3) verifies ($y$ yescrypt, $6$ sha512crypt, $5$,
// $2b$ bcrypt, ...), as it stands or in Dovecot's form with its scheme in
// braces, as `doveadm pw` writes it ({SHA512-CRYPT}$6$..., {BLF-CRYPT}...,
// {CRYPT}...); or the first form the Maildir programs wrote
// (mailhost/legacy_secret.h). The password is taken in capitals, as korvel passes
// it (POSTKEEP.INI's values are read in capitals): a secret is made of the
// password in capitals, and compares without regard to case, as the post
// office's own programs compare it.

#include <string>
#include <string_view>

namespace korvel::tools::mailhost {

// Whether `line` (line ends and trailing blanks ignored) is a secret that
// `password` matches; a line of no known form matches nothing. The
// comparison takes the same time wherever the hashes differ.
bool SecretMatches(std::string_view line, std::string_view password);

// A secret line for `password` in the crypt(3) scheme `prefix` ("$6$"
// sha512crypt, "$y$" yescrypt), with a salt from the system's random
// source, at the scheme's cost `count` (sha512crypt's rounds; 0, the
// scheme's default); "" with the reason in `problem` when it cannot be
// made.
std::string MakeSecret(std::string_view password, const std::string& prefix, std::string& problem,
                       unsigned long count = 0);

// The rounds of the sha512crypt secrets korvel-maildir-secret makes,
// sha512crypt's least. The secret guards a password that POSTKEEP.INI
// holds in clear for whoever may read the secret itself (korvel's own
// user, or root), so a slower hash would buy no safety, while every start
// of a store's program pays for it: at 1,000 rounds a check is about a
// fifth of the 5,000-round default's.
constexpr unsigned long kMadeRounds = 1000;

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_SECRET_H_
