// SPDX-License-Identifier: MIT
#include "report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace korvel::report {
namespace {

using nlohmann::json;

// The strings of an array under `key`, at most a program's kept lines.
std::vector<std::string> TextsOf(const json& object, const char* key) {
  std::vector<std::string> texts;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return texts;
  for (const json& text : *it) {
    // Only strings count towards the 20; an entry of another type is skipped.
    if (text.is_string() && texts.size() < 20) texts.push_back(text.get<std::string>());
  }
  return texts;
}

// A missing key, a null or another type gives an empty string. So a row with "full_name": null
// ends with an empty full_name, and shown() falls back on the listed name.
std::string TextOf(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A fraction or a number written as a string gives 0, the same as a missing key.
std::int64_t NumberOf(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

bool FlagOf(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The `top` largest rows seen so far, held in at most twice that many.
class Largest {
 public:
  explicit Largest(std::size_t top) : top_(top) {}
  void Add(Row row) {
    rows_.push_back({std::move(row), order_++});
    // Sorting only at 2 * top_ + 2 rows spreads its cost: with a top of 10 the 22nd row causes a
    // cut to 10, and the next cut comes 12 rows later. A row cut here could not come back, since
    // top_ rows already rank before it.
    if (rows_.size() >= 2 * top_ + 2) Trim();
  }
  std::vector<Row> Take() {
    Trim();
    std::vector<Row> rows;
    // The rows are moved out, so Take is good for one call.
    for (Entry& entry : rows_) rows.push_back(std::move(entry.row));
    return rows;
  }

 private:
  struct Entry {
    Row row;
    std::size_t order;
  };
  // Equal figures fall back on the order of arrival. std::sort is not stable, so without it ties
  // could come out in any order.
  static bool Before(const Entry& a, const Entry& b) {
    if (a.row.figure != b.row.figure) return a.row.figure > b.row.figure;
    return a.order < b.order;
  }
  void Trim() {
    std::sort(rows_.begin(), rows_.end(), Before);
    if (rows_.size() > top_) rows_.resize(top_);
  }
  std::size_t top_;
  std::size_t order_ = 0;
  std::vector<Entry> rows_;
};

Row RowOf(const json& row) {
  Row r;
  r.name = TextOf(row, "name");
  r.full_name = TextOf(row, "full_name");
  // The presence of "bytes" decides, not its value: a mailbox of 0 bytes keeps figure 0, while a
  // row with only "old_messages": 2 gets 2.
  r.figure = row.contains("bytes") ? NumberOf(row, "bytes") : NumberOf(row, "old_messages");
  r.over = FlagOf(row, "over");
  auto warning = row.find("warning");
  if (warning != row.end() && warning->is_object()) {
    r.warned = true;
    r.delivered = FlagOf(*warning, "delivered");
    r.held_back = FlagOf(*warning, "held_back");
    r.not_submitted_because = TextOf(*warning, "not_submitted_because");
    r.said = TextsOf(*warning, "said");
  }
  return r;
}

// The checks of a record as the parser meets them: each row is read
// and let go as it ends, so that a record of any size costs the `top`
// rows a check keeps.
class ChecksReader {
 public:
  ChecksReader(Record& record, std::size_t top, const std::set<std::string>* wanted)
      : record_(record), top_(top), wanted_(wanted) {}

  // The parser's callback: false lets go of what was just parsed.
  bool Take(int depth, json::parse_event_t event, json& parsed) {
    using Event = json::parse_event_t;
    // Depth 1 is a key of the run and depth 3 a key of one check. A row's own keys lie at depth 5,
    // so check_key_ stays "rows" while rows go by.
    if (event == Event::key) {
      if (depth == 1) top_key_ = parsed.get<std::string>();
      if (depth == 3) check_key_ = parsed.get<std::string>();
      return true;
    }
    if (top_key_ != "checks") return true;
    if (event == Event::object_start && depth == 2) Begin();
    // The name is taken as soon as it is parsed because TakeRow asks IsSizeCheck while the check
    // is still open; "check" must therefore come before "rows" in the record.
    if (event == Event::value && depth == 3 && check_key_ == "check" && parsed.is_string()) {
      check_.name = parsed.get<std::string>();
    }
    if (event == Event::object_end && depth == 4 && check_key_ == "rows") {
      TakeRow(RowOf(parsed));
      // The row has been copied into a Row, so the parser drops its JSON and the array does not
      // grow.
      return false;
    }
    if (event == Event::object_end && depth == 2) {
      // TakeCheck dereferences largest_, which must hold a value by then.
      if (!largest_) Begin();
      TakeCheck(parsed);
      return false;
    }
    return true;
  }

 private:
  void Begin() {
    check_ = Check{};
    largest_.emplace(top_);
  }

  void TakeRow(Row row) {
    ++check_.rows;
    // Tally and the sizes need the row whole, so both come before the move into largest_.
    if (row.warned) Tally(row);
    if (wanted_ != nullptr && IsSizeCheck(check_) && wanted_->count(row.shown())) {
      // Two rows shown under the same name leave the later figure.
      record_.sizes[row.shown()] = row.figure;
    }
    // With `wanted` given, the check's counts are still kept but its `top` stays empty.
    if (wanted_ == nullptr) largest_->Add(std::move(row));
  }

  // What became of a row's warning.
  void Tally(const Row& row) {
    // Each warning falls under exactly one outcome, tested in this order, so the four counts add
    // up to `warnings`. A dry run's warning, neither delivered nor held back and with the reason
    // "dry run", counts as not_sent.
    ++check_.warnings;
    if (row.delivered) {
      ++check_.delivered;
    } else if (row.held_back) {
      ++check_.held_back;
    } else if (row.not_submitted_because.empty()) {
      // The list stops at top_ rows while the count beside it goes on.
      if (check_.undelivered.size() < top_) check_.undelivered.push_back(row);
      ++check_.undelivered_count;
    } else {
      ++check_.not_sent;
    }
  }

  // A check's own fields, which follow its rows.
  void TakeCheck(const json& parsed) {
    check_.made = FlagOf(parsed, "made");
    check_.over = NumberOf(parsed, "over");
    check_.not_made_because = TextOf(parsed, "not_made_because");
    auto limit = parsed.find("limit");
    if (limit != parsed.end() && limit->is_object()) {
      // Left unset without "kilobytes", so that a limit of 0 differs from no such limit.
      if (limit->contains("kilobytes")) check_.limit_kilobytes = NumberOf(*limit, "kilobytes");
      check_.limit_days = TextOf(*limit, "days");
    }
    auto report = parsed.find("report");
    if (report != parsed.end() && report->is_object()) {
      check_.report_written = true;
      check_.report_delivered = FlagOf(*report, "delivered");
      check_.report_not_submitted_because = TextOf(*report, "not_submitted_because");
    }
    check_.top = largest_->Take();
    largest_.reset();
    // check_ is left moved from; Begin gives it a fresh value before the next check.
    record_.checks.push_back(std::move(check_));
  }

  Record& record_;
  std::size_t top_;
  // Not owned: the set must outlive the parse. Null means the largest rows are kept instead of
  // sizes.
  const std::set<std::string>* wanted_;
  std::string top_key_, check_key_;
  std::optional<Largest> largest_;
  Check check_;
};

// The run's own fields, around its checks.
void ReadRunFields(const json& root, Record& record) {
  record.started = TextOf(root, "started");
  record.host = TextOf(root, "host");
  record.directory = TextOf(root, "directory");
  if (auto it = root.find("duration_seconds"); it != root.end() && it->is_number()) {
    record.duration_seconds = it->get<double>();
  }
  record.dry_run = FlagOf(root, "dry_run");
  record.stopped = TextOf(root, "stopped");
  record.fell_short = FlagOf(root, "fell_short");
  record.exit_status = static_cast<int>(NumberOf(root, "exit_status"));
  if (auto it = root.find("sent"); it != root.end() && it->is_object()) {
    record.sent_warnings = NumberOf(*it, "warnings");
    record.sent_reports = NumberOf(*it, "reports");
  }
  if (auto it = root.find("not_sent"); it != root.end() && it->is_object()) {
    record.not_sent_warnings = NumberOf(*it, "warnings");
    record.not_sent_reports = NumberOf(*it, "reports");
  }
  if (auto it = root.find("not_done"); it != root.end() && it->is_array()) {
    for (const json& entry : *it) {
      std::string what = TextOf(entry, "what");
      const std::int64_t times = NumberOf(entry, "times");
      // Three times gives "... (3 times)"; a count of 1, 0 or none leaves the text bare.
      if (times > 1) what += " (" + std::to_string(times) + " times)";
      record.not_done.push_back({what, TextsOf(entry, "said")});
    }
  }
  if (auto it = root.find("not_written"); it != root.end() && it->is_array()) {
    for (const json& name : *it) {
      if (name.is_string()) record.not_written.push_back(name.get<std::string>());
    }
  }
}

}  // namespace

Record ReadRecord(std::istream& in, std::size_t top, const std::set<std::string>* wanted) {
  Record record;
  ChecksReader checks(record, top, wanted);
  json::parser_callback_t callback = [&](int depth, json::parse_event_t event, json& parsed) {
    return checks.Take(depth, event, parsed);
  };
  json root;
  try {
    root = json::parse(in, callback);
  } catch (const json::exception& error) {
    // json::exception is not a std::runtime_error, so it is turned into the one type callers are
    // promised.
    throw std::runtime_error(std::string("not JSON: ") + error.what());
  }
  // The format is known only once the whole input is parsed; until then checks gather in `record`,
  // which the throw discards. A missing version reads as 0 and is refused, while any from 1 up is
  // accepted.
  if (!root.is_object() || TextOf(root, "format") != "korvel-run-record" ||
      NumberOf(root, "version") < 1) {
    throw std::runtime_error("not a run record of korvel");
  }
  ReadRunFields(root, record);
  return record;
}

// Works from `top`, so `newest` must have been read without `wanted`. The names are those of
// shown(), the same ones TakeRow looks up, so the set can be passed as `wanted` for older records.
std::set<std::string> HistoryUsers(const Record& newest) {
  std::set<std::string> users;
  for (const Check& check : newest.checks) {
    if (!IsSizeCheck(check)) continue;
    for (const Row& row : check.top) users.insert(row.shown());
  }
  return users;
}

}  // namespace korvel::report
