// SPDX-License-Identifier: MIT
#include "common/pace.h"

#include <algorithm>

#include "common/text.h"
#include "platform/dos_names.h"

namespace korvel::tools {
namespace {

// Keeps the times at which warnings were last delivered or held back, and reads and writes them as
// lines of text. Ledger loads whole texts into a map keyed by capitalised login and kind;
// LedgerView answers from the raw text instead, scanning the added entries first and then
// searching the body by halves. That search relies on the order in which Ledger::Text writes the
// map, so the key, the writing order and Compare must change together. Both readers take their
// lines through ParseEntry.
constexpr std::string_view kFirstLine = "korvel-ledger 1";

std::string_view KindName(CheckKind kind) { return protocol::WordsOf(kind).name; }

// Digits alone pass, so a sign is refused. Eighteen of them stay below the 64-bit limit of about
// 9.2e18, so the sum can't overflow. On failure `seconds` may hold a partial value.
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

// The views in `entry` point into the line's text, which must outlive them. After a false return
// `entry` may be partly changed.
bool ParseEntry(std::string_view line, ParsedEntry& entry) {
  std::string_view fields[4];
  for (int k = 0; k < 3; ++k) {
    std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    fields[k] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  if (line.find('\t') != std::string_view::npos) return false;
  fields[3] = line;
  std::optional<CheckKind> kind;
  for (CheckKind known : protocol::kChecks) {
    if (fields[1] == KindName(known)) kind = known;
  }
  if (!kind || fields[0].empty() || !Seconds(fields[2], entry.at)) return false;
  entry.delivered = fields[3] == "delivered";
  // The fourth field must be exactly "delivered" or begin with "held"; "sent" makes the line no
  // entry.
  if (!entry.delivered && fields[3].rfind("held", 0) != 0) return false;
  entry.login = fields[0];
  entry.kind = *kind;
  entry.what = fields[3];
  return true;
}

std::optional<CheckKind> WarningOf(std::string_view file_name, const MessageFile& message) {
  if (!message.urgent || !message.attachment.empty()) return std::nullopt;
  return protocol::WarningFileCheck(file_name);
}

bool Ledger::Read(std::string_view text, std::string& problem) {
  entries_.clear();
  if (text.empty()) return true;
  std::size_t end = text.find('\n');
  std::string_view first = text.substr(0, end);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  if (first != kFirstLine) {
    problem = "line 1 is no ledger entry";
    return false;
  }
  // A first line without a line end is a whole, empty ledger. Otherwise counting starts at 2, as
  // the first line is already taken off.
  return end == std::string_view::npos || AddLines(text.substr(end + 1), 2, "", problem);
}

bool Ledger::Add(std::string_view entries, std::string& problem) {
  return AddLines(entries, 1, " of those added", problem);
}

bool Ledger::AddLines(std::string_view lines, std::size_t first, std::string_view where,
                      std::string& problem) {
  bool sound = true;
  EachLine(lines, [&](std::string_view line, std::size_t number) {
    // The callback can't stop the walk, so lines after the first bad one are skipped here and
    // `problem` keeps naming that one.
    if (!sound) return;
    ParsedEntry entry;
    sound = ParseEntry(line, entry);
    if (!sound) {
      problem =
          "line " + std::to_string(number + first - 1) + std::string(where) + " is no ledger entry";
    } else if (entry.delivered) {
      Delivered(entry.login, entry.kind, entry.at);
    } else {
      Held(entry.login, entry.kind, entry.at, entry.what);
    }
  });
  // Entries taken in by earlier calls go too, so a failed Add doesn't leave the body half updated.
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
  // The last call wins, whatever its time; reading a text relies on this to let later lines
  // override earlier ones.
  entry.delivered = now;
}

void Ledger::Held(std::string_view login, CheckKind kind, std::int64_t now, std::string_view why) {
  Entry& entry = entries_[{DosUpper(login), kind}];
  entry.login = login;
  // `delivered` stays as it was, so holding a warning back doesn't restart the pace.
  entry.held = now;
  entry.why = why;
}

std::string Ledger::Text(std::int64_t now, long long days) const {
  // With 7 days and now 1800000000 the bound is 1799395200; an entry of exactly that second is
  // still written.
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

std::string Ledger::Line(std::string_view login, CheckKind kind, std::int64_t at,
                         std::string_view what) {
  std::string line(login);
  line += '\t';
  line += KindName(kind);
  line += '\t';
  line += std::to_string(at);
  line += '\t';
  line += what;
  line += '\n';
  return line;
}

namespace {

// Where a body's entries are sorted: by login in capitals, byte by byte
// as std::string orders them, then by kind.
int Compare(std::string_view upper_login, CheckKind kind, const ParsedEntry& entry) {
  // Negative means that `entry` sorts before the one asked for, positive after it.
  const std::string other = DosUpper(entry.login);
  const int by_login = std::string_view(other).compare(upper_login);
  if (by_login != 0) return by_login;
  return entry.kind < kind ? -1 : entry.kind > kind ? 1 : 0;
}

// The line of `text` that begins at `start`, without its line end.
std::string_view LineAt(std::string_view text, std::size_t start, std::size_t& next) {
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  // For a last line without a line end this is one past the text's size, so callers clamp it or
  // test it before use.
  next = end + 1;
  std::string_view line = text.substr(start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

bool LedgerView::LastDelivered(std::string_view login, CheckKind kind,
                               std::optional<std::int64_t>& at) const {
  at.reset();
  const std::string upper = DosUpper(login);
  ParsedEntry entry;
  // The entries added are later than the body's: the last of them holds.
  bool sound = true;
  EachLine(added_, [&](std::string_view line, std::size_t) {
    if (!sound) return;
    // Another login's line is checked just for a non-empty first field, which spares parsing it
    // whole. The asked login's lines are parsed in full.
    std::size_t tab = line.find('\t');
    if (tab != login.size() || !SameDosName(line.substr(0, tab), login)) {
      sound = tab != std::string_view::npos && tab != 0;
      return;
    }
    sound = ParseEntry(line, entry);
    if (sound && entry.kind == kind && entry.delivered) at = entry.at;
  });
  if (!sound) return false;
  // A delivery among the added entries settles the answer without reading the body.
  if (at || body_.empty()) return true;
  std::size_t first = 0;
  if (LineAt(body_, 0, first) != kFirstLine) return false;
  // The first line whose entry is not before the one asked for.
  std::size_t low = std::min(first, body_.size()), high = body_.size();
  // Both bounds stay on line starts or the body's end. `middle` is moved back to the start of its
  // line, looking from the byte before it so that a line end at `middle` itself isn't taken. With
  // 21-byte entries for amy at 16 and bob at 37, asking for bob tries 37 and sets `high` there,
  // then tries 26, backs up to 16 and sets `low` to 37.
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    std::size_t start = body_.rfind('\n', middle == 0 ? 0 : middle - 1);
    start = start == std::string_view::npos || start < low ? low : start + 1;
    std::size_t next = 0;
    if (!ParseEntry(LineAt(body_, start, next), entry)) return false;
    if (Compare(upper, kind, entry) < 0) {
      low = std::min(next, body_.size());
    } else {
      high = start;
    }
  }
  // The one asked for's entries, delivered and held, lie together from there.
  for (std::size_t start = low; start < body_.size();) {
    std::size_t next = 0;
    if (!ParseEntry(LineAt(body_, start, next), entry)) return false;
    if (Compare(upper, kind, entry) != 0) break;
    // Held entries are passed over; of several delivered ones the last holds.
    if (entry.delivered) at = entry.at;
    start = next;
  }
  return true;
}

bool LedgerView::Outgrown() const {
  // The 64 KiB floor keeps a small body from being rewritten often; the eighth takes over once the
  // body passes 512 KiB.
  return added_.size() > std::max<std::size_t>(64 * 1024, body_.size() / 8);
}

std::string HeldBackWords(std::int64_t delivered, std::int64_t now) {
  // Part days are dropped, so 172799 seconds give 1 day. A delivery dated after `now` gives 0, not
  // a negative count.
  std::int64_t days = now > delivered ? (now - delivered) / 86400 : 0;
  return "held back: warned " + std::to_string(days) + (days == 1 ? " day" : " days") + " ago";
}

}  // namespace korvel::tools
