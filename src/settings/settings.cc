#include "settings/settings.h"

namespace korvel {
namespace {

void Mask(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (std::size_t at = 0; (at = text.find(secret, at)) != std::string::npos;) {
    text.replace(at, secret.size(), kMaskedPassword);
    at += kMaskedPassword.size();
  }
}

}  // namespace

std::string MaskPassword(const Settings& settings, std::string_view text) {
  std::string shown(text);
  Mask(shown, settings.PoPass);
  Mask(shown, settings.PoPassInFile);
  return shown;
}

}  // namespace korvel
