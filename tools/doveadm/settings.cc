// SPDX-License-Identifier: MIT
#include "doveadm/settings.h"

#include "doveadm/doveadm.h"
#include "mailhost/delivery_command.h"
#include "platform/dos_names.h"

namespace korvel::tools::doveadm {

// Fills a store's settings from the text of its file. ParseHostSettings does the parsing and hands
// keys to `own`, which sets this store's fields and returns false for a key or value it does not
// take; a non-empty API URL is checked last, once the whole text is read.
bool ParseStoreSettings(std::string_view text, StoreSettings& settings, std::string& error) {
  auto own = [&](const std::string& key, const std::string& value) {
    // An empty command matches no branch and ends in the final false, as do an empty API_KEY and
    // an AGE that is neither date nor saved.
    if (key == "DOVEADM" && !mailhost::ParseDeliveryCommand(value).empty()) {
      settings.doveadm = mailhost::ParseDeliveryCommand(value);
    } else if (key == "API") {
      settings.api = value;
    } else if (key == "API_PROXY") {
      settings.api_proxy = value;
    } else if (key == "API_CA") {
      settings.api_ca = value;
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
  if (!mailhost::ParseHostSettings(text, settings, own, error)) return false;
  if (std::string why = settings.api.empty() ? "" : ApiUrlProblem(settings.api); !why.empty()) {
    error = "api = " + settings.api + ": " + why;
    return false;
  }
  return true;
}

}  // namespace korvel::tools::doveadm
