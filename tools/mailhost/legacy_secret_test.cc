// SPDX-License-Identifier: MIT
#include "mailhost/legacy_secret.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace korvel::tools::mailhost {
namespace {

// Checks the digest against known SHA-256 results, then makes secret lines and matches them
// against right, wrong and malformed input. Digests are compared as lower-case hexadecimal, two
// digits a byte, with room in the buffer for the terminating null.
std::string Hex(const std::array<std::uint8_t, 32>& digest) {
  std::string out;
  char two[3];
  for (std::uint8_t byte : digest) std::snprintf(two, sizeof two, "%02x", byte), out += two;
  return out;
}

TEST(Secret, Sha256MatchesTheStandardVectors) {
  EXPECT_EQ(Hex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // At 56 bytes the message leaves no room in its 64-byte block for the padding and length, which
  // spill into a second one.
  EXPECT_EQ(Hex(Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Exactly 15625 full blocks, so the padding takes a block of its own.
  EXPECT_EQ(Hex(Sha256(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Secret, MatchesItsPasswordWithoutRegardToCaseAndNothingElse) {
  std::string line = MakeLegacySecret("Example", std::string("\x01\x02salt\xff", 7), 10);
  // The salt's raw bytes 1 and 2 come out as "0102", after the round count in decimal.
  EXPECT_EQ(line.rfind("korvel-sha256$10$0102", 0), 0u) << line;
  EXPECT_EQ(line.find("xample"), std::string::npos);
  EXPECT_TRUE(LegacySecretMatches(line, "EXAMPLE"));
  EXPECT_TRUE(LegacySecretMatches(line + "\r\n", "example"));
  EXPECT_FALSE(LegacySecretMatches(line, "EXAMPLE2"));
  EXPECT_FALSE(LegacySecretMatches(line, ""));
  EXPECT_TRUE(LegacySecretMatches(MakeLegacySecret("pw", "s"), "PW"));  // the default rounds
  std::string hash = line.substr(line.rfind('$') + 1);
  // After two lines without the form come a count of zero, a salt of one digit, a hash two digits
  // short, a letter in the count, another prefix and a very large count.
  for (const std::string& bad :
       {std::string("EXAMPLE"), std::string(""), "korvel-sha256$0$00$" + hash,
        "korvel-sha256$10$0$" + hash, "korvel-sha256$10$00$" + hash.substr(2),
        "korvel-sha256$1x$00$" + hash, "sha256$10$00$" + hash,
        "korvel-sha256$99999999$00$" + hash}) {
    EXPECT_FALSE(LegacySecretMatches(bad, "EXAMPLE")) << bad;
  }
}

}  // namespace
}  // namespace korvel::tools::mailhost
