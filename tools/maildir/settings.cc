#include "maildir/settings.h"

#include "common/text.h"
#include "mailhost/delivery_command.h"
#include "platform/dos_names.h"

namespace korvel::tools::maildir {

bool IdNumber(std::string_view text, long long& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 4294967294LL;
}

bool ParseStoreSettings(std::string_view text, StoreSettings& settings, std::string& error) {
  bool sound = true;
  long long seconds = 0, days = 0;
  EachLine(text, [&](std::string_view raw, std::size_t number) {
    std::string_view line = Trim(raw);
    if (!sound || line.empty() || line[0] == '#') return;
    std::size_t equals = line.find('=');
    std::string key =
        equals == std::string_view::npos ? "" : DosUpper(Trim(line.substr(0, equals)));
    std::string value(equals == std::string_view::npos ? "" : Trim(line.substr(equals + 1)));
    auto names = [&] {
      std::vector<std::string> list;
      for (const std::string& name : Split(value, ',')) {
        if (!Trim(name).empty()) list.emplace_back(Trim(name));
      }
      return list;
    };
    if (key == "DOMAIN") {
      settings.domain = value;
    } else if (key == "USERS") {
      settings.users = value;
    } else if (key == "SECRET") {
      settings.secret = value;
    } else if (key == "MAIL") {
      settings.mail = value;
    } else if (key == "LAYOUT" && (SameDosName(value, "maildir++") || SameDosName(value, "fs"))) {
      settings.fs_layout = SameDosName(value, "fs");
    } else if (key == "SENT" && !names().empty()) {
      settings.sent = names();
    } else if (key == "TRASH" && !names().empty()) {
      settings.trash = names();
    } else if (key == "POSTMASTER" && !value.empty()) {
      settings.postmaster = value;
    } else if (key == "DELIVER") {
      settings.deliver = mailhost::ParseDeliveryCommand(value);
    } else if (key == "TIMEOUT" && IdNumber(value, seconds) && seconds >= 1 && seconds <= 86400) {
      settings.timeout = static_cast<int>(seconds);
    } else if (key == "REMIND" && IdNumber(value, days) && days <= 3650) {
      settings.remind = days;
    } else if (key == "LEDGER") {
      settings.ledger = value;
    } else if (key == "DETAILS" && (SameDosName(value, "yes") || SameDosName(value, "no"))) {
      settings.details = SameDosName(value, "yes");
    } else {
      sound = false;
      error = "line " + std::to_string(number) + ": " +
              (key.empty() ? "not a setting" : "cannot take \"" + std::string(line) + "\"");
    }
  });
  if (sound && (settings.domain.empty() || settings.users.empty() || settings.secret.empty() ||
                settings.mail.empty() || settings.ledger.empty())) {
    error = settings.domain.empty() ? "no domain set" : "a setting without its value";
    sound = false;
  }
  return sound;
}

std::string PostmasterAddress(const StoreSettings& settings) {
  return settings.postmaster.find('@') != std::string::npos
             ? settings.postmaster
             : settings.postmaster + "@" + settings.domain;
}

std::string PostmasterLogin(const StoreSettings& settings) {
  std::size_t at = settings.postmaster.find('@');
  if (at != std::string::npos && SameDosName(settings.postmaster.substr(at + 1), settings.domain)) {
    return settings.postmaster.substr(0, at);
  }
  return settings.postmaster;
}

}  // namespace korvel::tools::maildir
