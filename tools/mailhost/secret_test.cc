// SPDX-License-Identifier: MIT
#include "mailhost/secret.h"

#include <gtest/gtest.h>

#include "mailhost/legacy_secret.h"

namespace korvel::tools::mailhost {
namespace {

// Every form a store's secret may take, each of the password "Example".
TEST(Secret, TakesEveryHashCryptVerifiesAndDovecotsBracedForm) {
  std::string problem;
  const std::string sha512 = MakeSecret("Example", "$6$", problem);
  ASSERT_EQ(sha512.rfind("$6$", 0), 0u) << problem;
  // The secret maker's: sha512crypt at its least rounds, read as any other.
  const std::string made = MakeSecret("Example", "$6$", problem, kMadeRounds);
  // crypt writes the rounds into the hash when they are asked for, so SecretMatches needs no count
  // to check it.
  ASSERT_EQ(made.rfind("$6$rounds=1000$", 0), 0u) << made << problem;
  const std::string yescrypt = MakeSecret("Example", "$y$", problem);
  ASSERT_EQ(yescrypt.rfind("$y$", 0), 0u) << problem;
  EXPECT_NE(MakeSecret("Example", "$6$", problem), sha512) << "a salt of its own each time";
  // A fixed hash made outside MakeSecret, so the check does not rest on this code agreeing with
  // itself.
  const std::string doveadm_pw =  // doveadm pw -s SHA512-CRYPT -p EXAMPLE
      "{SHA512-CRYPT}$6$grORkePMILdQ9djh$GX1AhwKMKAEZqrjorQaN."
      "UdBjOPYQukKneZyI5cUCYgb9mY9HSbXkILfb6s"
      "ZOBPs0rPHzU3cCy1stuzslpbsc/";
  const std::string legacy = MakeLegacySecret("Example", "salt", 10);
  // The last two try the trimming of line ends and a scheme in small letters; 14 is the length of
  // "{SHA512-CRYPT}".
  for (const std::string& secret : {sha512, made, yescrypt, doveadm_pw, legacy, sha512 + "\r\n",
                                    "{sha512-crypt}" + doveadm_pw.substr(14)}) {
    EXPECT_TRUE(SecretMatches(secret, "EXAMPLE")) << secret;
    EXPECT_TRUE(SecretMatches(secret, "example")) << "without regard to case: " << secret;
    EXPECT_FALSE(SecretMatches(secret, "EXAMPLE2")) << secret;
    EXPECT_FALSE(SecretMatches(secret, "")) << secret;
  }
  // None of these may match: unknown schemes, lines that do not start with "$", a prefix or scheme
  // with no hash, and hashes cut short. The last keeps 20 bytes, the scheme, "$6$" and three
  // characters of salt.
  for (const std::string& other :
       {std::string("{PLAIN}EXAMPLE"), std::string("EXAMPLE"), std::string(""), std::string("$6$"),
        std::string("{SHA512-CRYPT}"), std::string("{SSHA}abcd"),
        sha512.substr(0, sha512.size() - 1), "*" + sha512, doveadm_pw.substr(0, 20)}) {
    EXPECT_FALSE(SecretMatches(other, "EXAMPLE")) << other;
  }
}

}  // namespace
}  // namespace korvel::tools::mailhost
