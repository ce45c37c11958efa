// SPDX-License-Identifier: MIT
#include "mailhost/secret.h"

#include <crypt.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "mailhost/legacy_secret.h"
#include "platform/dos_names.h"

namespace korvel::tools::mailhost {
namespace {

// Dovecot's schemes whose value is a crypt(3) hash.
constexpr std::string_view kCryptSchemes[] = {"{CRYPT}",        "{MD5-CRYPT}", "{SHA256-CRYPT}",
                                              "{SHA512-CRYPT}", "{BLF-CRYPT}", "{ARGON2I}",
                                              "{ARGON2ID}"};

}  // namespace

bool SecretMatches(std::string_view line, std::string_view password) {
  // The hash must match in length too, so a line end left on would make every password fail.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
    line.remove_suffix(1);
  }
  if (line.rfind("korvel-sha256$", 0) == 0) return LegacySecretMatches(line, password);
  if (!line.empty() && line[0] == '{') {
    bool known = false;
    for (std::string_view scheme : kCryptSchemes) {
      // The scheme only has to be a known one; which hash is made follows from the "$" prefix
      // after it. A scheme with nothing behind it is not taken.
      if (line.size() > scheme.size() && SameDosName(line.substr(0, scheme.size()), scheme)) {
        line.remove_prefix(scheme.size());
        known = true;
        break;
      }
    }
    if (!known) return false;
  }
  if (line.empty() || line[0] != '$') return false;  // no hash crypt(3) takes for one
  // The stored hash serves as the setting, since crypt_r reads the method, cost and salt from its
  // start. Both are copied because crypt_r needs NUL-ended strings.
  const std::string setting(line), upper = DosUpper(password);
  // crypt_data is many kilobytes, so it is kept off the stack; crypt_r wants it zeroed before its
  // first use.
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof *data);
  const char* hashed = crypt_r(upper.c_str(), setting.c_str(), data.get());
  if (hashed == nullptr || hashed[0] == '*') return false;  // "*0", "*1": a failure
  const std::size_t length = std::strlen(hashed);
  // Also keeps the loop below within both strings; a hash with its last byte cut off ends here.
  if (length != setting.size()) return false;
  unsigned char differ = 0;  // every byte compared, whatever the first difference
  for (std::size_t i = 0; i < length; ++i) {
    differ |= static_cast<unsigned char>(hashed[i] ^ setting[i]);
  }
  return differ == 0;
}

std::string MakeSecret(std::string_view password, const std::string& prefix, std::string& problem,
                       unsigned long count) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: crypt_gensalt takes them from the system.
  if (crypt_gensalt_rn(prefix.c_str(), count, nullptr, 0, salt, sizeof salt) == nullptr) {
    problem = "no salt for " + prefix + ": " + std::strerror(errno);
    return "";
  }
  // Capitals here as in SecretMatches, or a password with small letters would never match its own
  // secret.
  const std::string upper = DosUpper(password);
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof *data);
  const char* hashed = crypt_r(upper.c_str(), salt, data.get());
  if (hashed == nullptr || hashed[0] == '*') {
    problem = "crypt(3) cannot hash with " + prefix;
    return "";
  }
  // `hashed` points into `data`, so it is copied into the returned string before `data` is freed.
  return hashed;
}

}  // namespace korvel::tools::mailhost
