// SPDX-License-Identifier: MIT
#ifndef KORVEL_TEXT_RUN_RECORD_H_
#define KORVEL_TEXT_RUN_RECORD_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/outside_files.h"
#include "protocol/checks.h"
#include "text/json_out.h"

namespace korvel {

using protocol::CheckKind;

// A check's limit as the record shows it: the size check's KBytes, an age
// check's days as loaded (a text, as the command line takes it). A limit
// read from the password's line is withheld.
struct RecordedLimit {
  std::int64_t kilobytes = 0;
  std::string_view days = {};
  bool withheld = false;
};

// A message file as the run handled it.
struct RecordedMessage {
  bool report = false;          // an administrators' report; else a user's warning
  std::vector<std::string> to;  // recipients, code page 437
  std::string_view file;        // the message file
  std::string_view attachment;  // the report file it carries; "" for none
  bool submitted = false;       // IMPORT was run
  std::optional<int> import_status;
  std::string_view not_submitted_because = {};
  std::string kept_as = {};  // a dry run's copy, code page 437; "" for none
  // What IMPORT said on its standard error (UTF-8 or code page 437).
  std::vector<std::string> said = {};
};

// Writes `lines` (what a program said: UTF-8, else taken as code page
// 437) as the value of "said".
void WriteSaid(JsonOut& out, const std::vector<std::string>& lines);

// A row the record holds until the check is done with it: its full name
// and its warning come after it.
struct PendingRow {
  std::string listed, full_name;
  bool ambiguous = false, resolved = false;
  std::int64_t figure = 0;
  bool over = false;
  std::optional<RecordedMessage> warning;
};

// The record of one run, a JSON document written as the run goes (so that
// 100,000 rows take no more memory than one) and put in place of its path
// whole at the end; its fields are korvel(1)'s, and keep their meaning.
// Inactive, every call does nothing, so that the checks need not ask.
//
// The run's order: Begin; for each check BeginCheck, its rows (Row, then
// RowFullName and a warning's Message as the check comes to them), its
// report's Message, EndCheck; or Refused for a check not made; then
// Trailer for the run's own closing fields; then Finish.
class RunRecord {
 public:
  bool active() const { return out_ != nullptr; }

  // Begins the record of a run that starts now; false, with `problem`,
  // when its file cannot be made.
  bool Begin(OutsideFiles& outside, const std::string& path, Clock& clock, std::string_view host,
             std::string_view directory, std::string_view dry_run_directory, std::string& problem);

  void BeginCheck(CheckKind kind, const RecordedLimit& limit, std::string_view listing);
  // A row of the check's listing: the name as listed (its 20 columns,
  // trimmed), its figure (bytes, or old messages), whether it is over.
  void Row(std::string_view listed, std::int64_t figure, bool over);
  // The full name the run resolved for the last row.
  void RowFullName(std::string_view full_name, bool ambiguous);
  // A warning belongs to the last row; a report to the check.
  void Message(const RecordedMessage& message);
  // `made`: the check read a listing that this run made and came to its
  // administrators' report; `over`: the rows over its limit.
  void EndCheck(bool made, std::int64_t over);
  // A check asked for and not made, and why.
  void Refused(CheckKind kind, const RecordedLimit& limit, std::string_view why);

  // Closes the checks (an asked check the run never came to is listed as
  // not made) and returns the writer for the run's closing fields; the
  // run's end and its duration come first.
  JsonOut& Trailer(const std::vector<CheckKind>& asked);
  // Ends the document and puts it in place; false, with `problem`, when it
  // could not be written whole.
  bool Finish(std::string& problem);

 private:
  void WriteMessage(const RecordedMessage& message);
  void FlushRow();
  void CloseRows();
  void OpenChecks();
  void WriteCheckHead(CheckKind kind, const RecordedLimit& limit);

  std::unique_ptr<NewFile> file_;
  std::unique_ptr<JsonOut> out_;
  Clock* clock_ = nullptr;
  double started_ = 0;
  bool checks_open_ = false, checks_closed_ = false;
  bool in_check_ = false, rows_open_ = false;
  CheckKind kind_ = CheckKind::kSize;
  std::vector<CheckKind> recorded_;
  // The row not yet written; held in one place, so that its texts keep
  // their memory from row to row.
  PendingRow row_;
  bool row_pending_ = false;
};

}  // namespace korvel

#endif  // KORVEL_TEXT_RUN_RECORD_H_
