// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_PACE_H_
#define KORVEL_TOOLS_COMMON_PACE_H_

// The reminder pace: run nightly, korvel warns a user every night for as
// long as they are over a limit. With a pace of N days, IMPORT delivers a
// user warning only when the same kind was not delivered to that user in
// the last N days; the administrators' reports always go. A ledger that
// the store keeps records each delivery, and each warning held back with
// why; the pace counts from the last warning delivered, so a user still
// over a limit after N days is warned again.
//
// The ledger's text, one entry a line after its first:
//   korvel-ledger 1
//   LOGIN<TAB>KIND<TAB>SECONDS<TAB>delivered
//   LOGIN<TAB>KIND<TAB>SECONDS<TAB>held: warned N days ago
// KIND is the check's short name (protocol/checks.h: size, msglog,
// trash); SECONDS the time since 1970. A login holds no tab or line end
// (users.h refuses them). Of two entries of one login, kind and sort, the
// later holds.
//
// A store keeps it in two parts, so that a delivery costs one entry
// added whatever the ledger's size: its body, as Text last wrote it whole
// (sorted by login in capitals, then kind), and the entries added since,
// in the order they were made (LedgerView reads the two as one). The
// body is written anew, without what is older than the pace, once the
// entries added outgrow an eighth of it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/call.h"
#include "common/message_file.h"

namespace korvel::tools {

// Which check's user warning `message`, korvel's file `file_name`, is:
// korvel writes each check's into a file of its own (protocol/checks.h),
// urgent and with no file attached. None for anything else, an
// administrators' report above all.
std::optional<CheckKind> WarningOf(std::string_view file_name, const MessageFile& message);

// One line of the ledger after its first, read; false for a line that is
// no entry.
struct ParsedEntry {
  std::string_view login;
  CheckKind kind = CheckKind::kSize;
  std::int64_t at = 0;
  bool delivered = false;
  std::string_view what;  // "delivered", or the words it was held back with
};
bool ParseEntry(std::string_view line, ParsedEntry& entry);

class Ledger {
 public:
  // Takes `text` in; an empty text is an empty ledger. False, the ledger
  // left empty, when `text` is no ledger, with where in `problem`.
  bool Read(std::string_view text, std::string& problem);
  // Takes in entries added after the text Read took, lines without the
  // first; false, the ledger left empty, as for Read.
  bool Add(std::string_view entries, std::string& problem);

  // When `login` (without regard to case) was last delivered a `kind`
  // warning.
  std::optional<std::int64_t> LastDelivered(std::string_view login, CheckKind kind) const;
  void Delivered(std::string_view login, CheckKind kind, std::int64_t now);
  void Held(std::string_view login, CheckKind kind, std::int64_t now, std::string_view why);

  // The text, without the entries older than `days` before `now`.
  std::string Text(std::int64_t now, long long days) const;

  // One entry's line, as Text writes it: `what` is "delivered" or the
  // words a warning was held back with.
  static std::string Line(std::string_view login, CheckKind kind, std::int64_t at,
                          std::string_view what);

 private:
  bool AddLines(std::string_view lines, std::size_t first, std::string_view where,
                std::string& problem);
  struct Entry {
    std::string login;  // as last given
    std::optional<std::int64_t> delivered;
    std::optional<std::int64_t> held;
    std::string why;
  };
  std::map<std::pair<std::string, CheckKind>, Entry> entries_;  // by login in capitals
};

// The ledger as a store keeps it, read where a question needs it: the
// body by halving, the entries added since through. Every line it reads
// is checked as Read checks it; the rest waits for the next writing.
class LedgerView {
 public:
  LedgerView(std::string_view body, std::string_view added) : body_(body), added_(added) {}

  // When `login` (without regard to case) was last delivered a `kind`
  // warning, none where never; false where a line it read is no entry, or
  // the body does not begin as a ledger.
  bool LastDelivered(std::string_view login, CheckKind kind, std::optional<std::int64_t>& at) const;
  // Whether the entries added have outgrown the body, which then is to be
  // written anew.
  bool Outgrown() const;

 private:
  std::string_view body_;
  std::string_view added_;
};

// The words a warning held back is said with: "held back: warned N days
// ago", N the whole days since `delivered`.
std::string HeldBackWords(std::int64_t delivered, std::int64_t now);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_PACE_H_
