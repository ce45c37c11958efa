// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_REPORT_REPORT_H_
#define KORVEL_TOOLS_REPORT_REPORT_H_

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/checks.h"

namespace korvel::report {

// A mailbox or folder as a record's row gives it.
struct Row {
  std::string name;         // as listed
  std::string full_name;    // as resolved; the listed name when none was
  std::int64_t figure = 0;  // bytes, or old messages
  bool over = false;
  bool warned = false;     // a warning was written for it
  bool delivered = false;  // IMPORT took it
  bool held_back = false;  // IMPORT held it back by its reminder pace
  std::string not_submitted_because;
  std::vector<std::string> said;  // what IMPORT said of it on its standard error
  const std::string& shown() const { return full_name.empty() ? name : full_name; }
};

// One check of a record: its counts, and of its rows only the `top`
// largest (by figure, then listing order), so that a record of any length
// is read in the memory of `top` rows.
struct Check {
  std::string name;  // "mailbox size", "message log", "trash"
  std::optional<std::int64_t> limit_kilobytes;
  std::string limit_days;
  bool made = false;
  std::string not_made_because;
  std::int64_t rows = 0, over = 0;
  std::int64_t warnings = 0, delivered = 0, held_back = 0, not_sent = 0;
  std::vector<Row> top;          // largest first
  std::vector<Row> undelivered;  // the first `top` warnings IMPORT did not take
  std::int64_t undelivered_count = 0;
  bool report_written = false, report_delivered = false;
  std::string report_not_submitted_because;
};

// Whether `check` is the size check, by the name korvel records it under.
inline bool IsSizeCheck(const Check& check) {
  return check.name == protocol::WordsOf(protocol::CheckKind::kSize).record_name;
}

struct Record {
  std::string started, host, directory;
  double duration_seconds = 0;
  bool dry_run = false;
  std::string stopped;
  bool fell_short = false;
  int exit_status = 0;
  std::int64_t sent_warnings = 0, sent_reports = 0, not_sent_warnings = 0, not_sent_reports = 0;
  std::vector<Check> checks;
  struct NotDone {
    std::string what;
    std::vector<std::string> said;  // what the program said on its standard error
  };
  std::vector<NotDone> not_done;
  std::vector<std::string> not_written;
  // Of an older record: the mailbox sizes of the users `wanted` names.
  std::map<std::string, std::int64_t> sizes;
};

// Reads a record; `wanted` names whose mailbox sizes to keep in `sizes`
// (none for the newest). Throws std::runtime_error for a file that is no
// record of this program's.
Record ReadRecord(std::istream& in, std::size_t top, const std::set<std::string>* wanted = nullptr);

// The page: the newest record first, then older ones for the users' sizes
// over the nights. Self-contained HTML: its style inline, its charts inline
// SVG, no script.
std::string RenderPage(const Record& newest, const std::vector<Record>& older);

// The users of the newest record's largest mailboxes, whose history the
// page shows.
std::set<std::string> HistoryUsers(const Record& newest);

}  // namespace korvel::report

#endif  // KORVEL_TOOLS_REPORT_REPORT_H_
