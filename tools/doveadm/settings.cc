// SPDX-License-Identifier: MIT
#include "doveadm/settings.h"

#include "mailhost/delivery_command.h"
#include "platform/dos_names.h"

namespace korvel::tools::doveadm {

// Reads a store's settings by passing the text to the mail hosts' common parser, along with a
// callback for the keys this kind of store adds. The callback writes straight into the settings
// and answers true for a pair it took, false for an unknown key or an unfit value.
bool ParseStoreSettings(std::string_view text, StoreSettings& settings, std::string& error) {
  auto own = [&](const std::string& key, const std::string& value) {
    // A command without words is refused, so the list keeps at least its program name.
    if (key == "DOVEADM" && !mailhost::ParseDeliveryCommand(value).empty()) {
      settings.doveadm = mailhost::ParseDeliveryCommand(value);
    } else if (key == "API" && (value.empty() || value.rfind("http://", 0) == 0 ||
                                value.rfind("https://", 0) == 0)) {
      settings.api = value;
    } else if (key == "API_KEY" && !value.empty()) {
      settings.api_key = value;
    } else if (key == "NAME") {
      settings.name_field = value;
    } else if (key == "PASSWD") {
      settings.passwd = value;
    } else if (key == "AGE" && (SameDosName(value, "date") || SameDosName(value, "saved"))) {
      settings.by_saved_date = SameDosName(value, "saved");
    } else {
      return false;
    }
    return true;
  };
  return mailhost::ParseHostSettings(text, settings, own, error);
}

}  // namespace korvel::tools::doveadm
