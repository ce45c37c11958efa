// SPDX-License-Identifier: MIT
#include "mailhost/host_settings.h"

#include <optional>

#include "common/text.h"
#include "mailhost/delivery_command.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace korvel::tools::mailhost {

// Turns the text of a settings file into a HostSettings and answers questions that combine its
// fields. ParseHostSettings takes the text line by line, cuts each at its first "=", stores the
// keys it knows and hands the others to the store's own function; the first bad line decides the
// error. NameList and IdNumber read the values. The postmaster functions need the domain, so they
// belong after a successful parse.
std::vector<std::string> NameList(std::string_view value) {
  std::vector<std::string> list;
  for (const std::string& name : Split(value, ',')) {
    // Stray commas do no harm: "Sent,, Trash," gives two names.
    if (!Trim(name).empty()) list.emplace_back(Trim(name));
  }
  return list;
}

bool IdNumber(std::string_view text, long long& value) {
  // Ten digits at most keep the sum below far within a long long, so it cannot overflow; leading
  // zeros count among the ten.
  if (text.empty() || text.size() > 10) return false;
  // `value` is changed even when the answer is false: "12x" leaves 12 in it.
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 4294967294LL;
}

std::vector<std::string> DefaultFolderNames(CheckKind check) {
  switch (check) {
    case CheckKind::kMessageLog:
      return {"Sent", "Sent Messages", "Sent Items"};
    case CheckKind::kTrash:
      return {"Trash", "Deleted Items", "Deleted Messages"};
    case CheckKind::kSize:
      break;
  }
  return {};
}

const std::vector<std::string>& HostSettings::FolderNames(CheckKind check) const {
  // Built once, at the first call, and kept for good, so a reference to a default list stays
  // valid; one to a given list lives only as long as its entry in `folders`.
  static const std::map<CheckKind, std::vector<std::string>> kDefaults = [] {
    std::map<CheckKind, std::vector<std::string>> defaults;
    for (CheckKind kind : protocol::kChecks) defaults[kind] = DefaultFolderNames(kind);
    return defaults;
  }();
  auto given = folders.find(check);
  return given != folders.end() ? given->second : kDefaults.at(check);
}

bool ParseHostSettings(std::string_view text, HostSettings& settings, const OwnSetting& own,
                       std::string& error) {
  bool sound = true;
  long long seconds = 0, days = 0;
  EachLine(text, [&](std::string_view raw, std::size_t number) {
    std::string_view line = Trim(raw);
    // EachLine has no early stop here, so after an error the remaining lines are passed over and
    // `error` keeps the first complaint.
    if (!sound || line.empty()) return;
    // Names, folders and commands go on as UTF-8 (into JSON, mail,
    // command lines): a line that is no UTF-8 is no setting.
    if (!IsUtf8(raw)) {
      sound = false;
      error = "line " + std::to_string(number) + ": not UTF-8";
      return;
    }
    // Tested after the UTF-8 check, so a remark in another encoding is refused too. Only a "#"
    // that begins the line makes a remark; within a value it is kept.
    if (line[0] == '#') return;
    // The first "=" divides, so a value may itself hold one. Without any, the key stays empty and
    // the line is "not a setting".
    std::size_t equals = line.find('=');
    std::string key =
        equals == std::string_view::npos ? "" : DosUpper(Trim(line.substr(0, equals)));
    std::string value(equals == std::string_view::npos ? "" : Trim(line.substr(equals + 1)));
    bool taken = true;
    std::optional<CheckKind> folder;
    for (CheckKind check : protocol::kChecks) {
      const std::string_view setting = protocol::WordsOf(check).folder_setting;
      if (!setting.empty() && key == DosUpper(setting)) folder = check;
    }
    if (folder && !NameList(value).empty()) {
      settings.folders[*folder] = NameList(value);
    } else if (key == "DOMAIN") {
      settings.domain = value;
    } else if (key == "SECRET") {
      settings.secret = value;
    } else if (key == "POSTMASTER" && !value.empty()) {
      settings.postmaster = value;
    } else if (key == "DELIVER") {
      settings.deliver = ParseDeliveryCommand(value);
    } else if (key == "TIMEOUT" && IdNumber(value, seconds) && seconds >= 1 && seconds <= 86400) {
      settings.timeout = static_cast<int>(seconds);
    } else if (key == "REMIND" && IdNumber(value, days) && days <= 3650) {
      settings.remind = days;
    } else if (key == "LEDGER") {
      settings.ledger = value;
      settings.ledger_given = true;
    } else if (key == "DETAILS" && (SameDosName(value, "yes") || SameDosName(value, "no"))) {
      settings.details = SameDosName(value, "yes");
    } else {
      // A shared key whose value failed its test above also ends here: "timeout = 0" reaches `own`
      // as TIMEOUT with "0", so `own` must answer false for keys that are not its own.
      taken = !key.empty() && own(key, value);
    }
    if (!taken) {
      sound = false;
      error = "line " + std::to_string(number) + ": " +
              (key.empty() ? "not a setting" : "cannot take \"" + std::string(line) + "\"");
    }
  });
  // The ledger has no default in HostSettings: a caller must put its own name there before
  // parsing, or a file without that setting fails here.
  if (sound && (settings.domain.empty() || settings.secret.empty() || settings.ledger.empty())) {
    error = settings.domain.empty() ? "no domain set" : "a setting without its value";
    sound = false;
  }
  return sound;
}

std::string PostmasterAddress(const HostSettings& settings) {
  return settings.postmaster.find('@') != std::string::npos
             ? settings.postmaster
             : settings.postmaster + "@" + settings.domain;
}

std::string PostmasterLogin(const HostSettings& settings) {
  std::size_t at = settings.postmaster.find('@');
  // An address in another domain is returned whole, since its local part names no login here.
  if (at != std::string::npos && SameDosName(settings.postmaster.substr(at + 1), settings.domain)) {
    return settings.postmaster.substr(0, at);
  }
  return settings.postmaster;
}

}  // namespace korvel::tools::mailhost
