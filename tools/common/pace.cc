// SPDX-License-Identifier: MIT
#include "common/pace.h"

#include "common/text.h"
#include "platform/dos_names.h"

namespace korvel::tools {
namespace {

constexpr std::string_view kFirstLine = "korvel-ledger 1";

std::string_view KindName(CheckKind kind) { return protocol::WordsOf(kind).name; }

bool Seconds(std::string_view text, std::int64_t& seconds) {
  if (text.empty() || text.size() > 18) return false;
  seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    seconds = seconds * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::optional<CheckKind> WarningOf(std::string_view file_name, const MessageFile& message) {
  if (!message.urgent || !message.attachment.empty()) return std::nullopt;
  return protocol::WarningFileCheck(file_name);
}

bool Ledger::Read(std::string_view text, std::string& problem) {
  entries_.clear();
  bool sound = true;
  EachLine(text, [&](std::string_view line, std::size_t number) {
    if (!sound) return;
    if (number == 1) {
      sound = line == kFirstLine;
    } else {
      std::vector<std::string> fields = Split(line, '\t');
      std::optional<CheckKind> kind;
      for (CheckKind known : protocol::kChecks) {
        if (fields.size() == 4 && fields[1] == KindName(known)) kind = known;
      }
      std::int64_t at = 0;
      sound = kind && !fields[0].empty() && Seconds(fields[2], at);
      if (sound && fields[3] == "delivered") {
        Delivered(fields[0], *kind, at);
      } else if (sound && fields[3].rfind("held", 0) == 0) {
        Held(fields[0], *kind, at, fields[3]);
      } else {
        sound = false;
      }
    }
    if (!sound) problem = "line " + std::to_string(number) + " is no ledger entry";
  });
  if (!sound) entries_.clear();
  return sound;
}

std::optional<std::int64_t> Ledger::LastDelivered(std::string_view login, CheckKind kind) const {
  auto found = entries_.find({DosUpper(login), kind});
  if (found == entries_.end()) return std::nullopt;
  return found->second.delivered;
}

void Ledger::Delivered(std::string_view login, CheckKind kind, std::int64_t now) {
  Entry& entry = entries_[{DosUpper(login), kind}];
  entry.login = login;
  entry.delivered = now;
}

void Ledger::Held(std::string_view login, CheckKind kind, std::int64_t now, std::string_view why) {
  Entry& entry = entries_[{DosUpper(login), kind}];
  entry.login = login;
  entry.held = now;
  entry.why = why;
}

std::string Ledger::Text(std::int64_t now, long long days) const {
  const std::int64_t oldest = now - static_cast<std::int64_t>(days) * 86400;
  std::string text = std::string(kFirstLine) + "\n";
  for (const auto& [key, entry] : entries_) {
    std::string start = entry.login + "\t" + std::string(KindName(key.second)) + "\t";
    if (entry.delivered && *entry.delivered >= oldest) {
      text += start + std::to_string(*entry.delivered) + "\tdelivered\n";
    }
    if (entry.held && *entry.held >= oldest) {
      text += start + std::to_string(*entry.held) + "\t" + entry.why + "\n";
    }
  }
  return text;
}

std::string HeldBackWords(std::int64_t delivered, std::int64_t now) {
  std::int64_t days = now > delivered ? (now - delivered) / 86400 : 0;
  return "held back: warned " + std::to_string(days) + (days == 1 ? " day" : " days") + " ago";
}

}  // namespace korvel::tools
