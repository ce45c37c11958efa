// SPDX-License-Identifier: MIT
#include "text/run_record.h"

#include <algorithm>

#include "platform/cp437.h"
#include "protocol/import_status.h"

namespace korvel {
namespace {

// Writes a run's record as one JSON object, piece by piece in the order of the calls, so the
// moment of a call decides where its fields land. Begin opens the object, OpenChecks opens the
// array of checks on first need, and Trailer and Finish close them. A row waits in row_ until the
// next row, a report or the end of its check flushes it, because its full name and warning arrive
// after it. The flags for open checks, check and rows mirror the brackets written so far and must
// change together with them.
struct CheckNames {
  std::string_view name, option, figure;
};

CheckNames NamesOf(CheckKind kind) {
  const std::string_view name = protocol::WordsOf(kind).record_name;
  switch (kind) {
    case CheckKind::kSize:
      return {name, "/ALL", "bytes"};
    case CheckKind::kMessageLog:
      return {name, "/M", "old_messages"};
    case CheckKind::kTrash:
      return {name, "/T", "old_messages"};
  }
  return {};
}

}  // namespace

bool RunRecord::Begin(OutsideFiles& outside, const std::string& path, Clock& clock,
                      std::string_view host, std::string_view directory,
                      std::string_view dry_run_directory, std::string& problem) {
  file_ = outside.Create(path, problem);
  // With no file, out_ stays null and active() false, so the later calls for checks and rows
  // return at once.
  if (file_ == nullptr) return false;
  out_ = std::make_unique<JsonOut>(*file_);
  clock_ = &clock;
  started_ = clock.Seconds();
  JsonOut& out = *out_;
  out.BeginObject();
  out.Key("format").Text("korvel-run-record").Key("version").Number(1);
  out.Key("started").Text(clock.Timestamp());
  out.Key("host").Text(host).Key("directory").Text(directory);
  out.Key("dry_run").Bool(!dry_run_directory.empty());
  if (!dry_run_directory.empty()) out.Key("dry_run_directory").Text(dry_run_directory);
  return true;
}

void RunRecord::OpenChecks() {
  if (checks_open_) return;
  out_->Key("checks").BeginArray();
  checks_open_ = true;
}

// Leaves the check's object open: Refused closes it in the same call, a check that is begun only
// in EndCheck.
void RunRecord::WriteCheckHead(CheckKind kind, const RecordedLimit& limit) {
  const CheckNames names = NamesOf(kind);
  JsonOut& out = *out_;
  out.BeginObject().Key("check").Text(names.name).Key("switch").Text(names.option);
  out.Key("limit");
  // Tested before the kind, so days that are set but withheld still come out as null.
  if (limit.withheld) {
    out.Null();
  } else if (kind == CheckKind::kSize) {
    out.BeginObject().Key("kilobytes").Number(limit.kilobytes).EndObject();
  } else {
    out.BeginObject().Key("days").Dos(limit.days).EndObject();
  }
  // Trailer skips the kinds noted here; without this a check made or refused would be listed again
  // as never reached.
  recorded_.push_back(kind);
}

void RunRecord::BeginCheck(CheckKind kind, const RecordedLimit& limit, std::string_view listing) {
  if (!active()) return;
  OpenChecks();
  WriteCheckHead(kind, limit);
  out_->Key("listing").Text(listing).Key("rows").BeginArray();
  in_check_ = rows_open_ = true;
  kind_ = kind;
}

void RunRecord::Row(std::string_view listed, std::int64_t figure, bool over) {
  if (!active() || !rows_open_) return;
  // The previous row must go out before row_ is filled anew, or its name, figure and warning would
  // be lost.
  FlushRow();
  row_.listed.assign(listed);
  row_.full_name.clear();
  row_.ambiguous = row_.resolved = false;
  row_.figure = figure;
  row_.over = over;
  row_.warning.reset();
  row_pending_ = true;
}

void RunRecord::RowFullName(std::string_view full_name, bool ambiguous) {
  if (!row_pending_) return;
  row_.full_name.assign(full_name);
  row_.ambiguous = ambiguous;
  row_.resolved = true;
}

void RunRecord::FlushRow() {
  if (!row_pending_) return;
  row_pending_ = false;
  JsonOut& out = *out_;
  out.BeginObject().Key("name").Dos(row_.listed);
  out.Key("full_name");
  // Three outcomes: a resolved name is written as it is, an ambiguous one as null, and a row never
  // looked up repeats its listed name.
  if (row_.resolved && !row_.ambiguous) {
    out.Dos(row_.full_name);
  } else if (row_.resolved) {
    out.Null();
  } else {
    out.Dos(row_.listed);
  }
  if (row_.ambiguous) out.Key("ambiguous").Bool(true);
  out.Key(NamesOf(kind_).figure).Number(row_.figure).Key("over").Bool(row_.over);
  if (row_.warning) {
    out.Key("warning");
    WriteMessage(*row_.warning);
  }
  out.EndObject();
}

void RunRecord::CloseRows() {
  // The last row has to be written before its array ends. A report closes the rows and EndCheck
  // comes here again, so a second call writes nothing.
  FlushRow();
  if (!rows_open_) return;
  out_->EndArray();
  rows_open_ = false;
}

void RunRecord::WriteMessage(const RecordedMessage& m) {
  JsonOut& out = *out_;
  out.BeginObject().Key("to").BeginArray();
  for (const std::string& name : m.to) out.Dos(name);
  out.EndArray();
  out.Key("file").Text(m.file).Key("attachment");
  if (m.attachment.empty()) {
    out.Null();
  } else {
    out.Text(m.attachment);
  }
  out.Key("submitted").Bool(m.submitted).Key("import_status");
  if (m.import_status) {
    out.Number(*m.import_status);
  } else {
    out.Null();
  }
  // IMPORT's status as the protocol has it (protocol/import_status.h).
  const bool delivered = m.submitted && (m.import_status == protocol::kImportDelivered ||
                                         m.import_status == protocol::kImportPaceNotKept);
  // An empty import_status equals no constant, so a message without a status counts as not
  // delivered.
  out.Key("delivered").Bool(delivered);
  if (m.submitted && m.import_status == protocol::kImportHeldBack) {
    out.Key("held_back").Bool(true);
  }
  if (m.submitted && m.import_status == protocol::kImportPaceNotKept) {
    out.Key("pace_kept").Bool(false);
  }
  if (!m.not_submitted_because.empty()) {
    out.Key("not_submitted_because").Text(m.not_submitted_because);
  }
  if (!m.kept_as.empty()) out.Key("kept_as").Dos(m.kept_as);
  if (!m.said.empty()) WriteSaid(out, m.said);
  out.EndObject();
}

void WriteSaid(JsonOut& out, const std::vector<std::string>& lines) {
  out.Key("said").BeginArray();
  for (const std::string& line : lines) {
    // Each line is judged by itself, so UTF-8 and code page 437 lines can stand in one array.
    if (IsUtf8(line)) {
      out.Text(line);
    } else {
      out.Dos(line);
    }
  }
  out.EndArray();
}

void RunRecord::Message(const RecordedMessage& message) {
  if (!active() || !in_check_) return;
  if (!message.report) {
    // A second warning for the same row replaces the first, and one with no row pending is
    // dropped. The copy's file, attachment and reason are views, so their texts must live until
    // the row is flushed.
    if (row_pending_) row_.warning = message;
    return;
  }
  // The report is a field of the check, not of a row, so the rows end first; rows that come after
  // it are ignored.
  CloseRows();
  out_->Key("report");
  WriteMessage(message);
}

void RunRecord::EndCheck(bool made, std::int64_t over) {
  if (!active() || !in_check_) return;
  CloseRows();
  out_->Key("over").Number(over).Key("made").Bool(made).EndObject();
  in_check_ = false;
}

void RunRecord::Refused(CheckKind kind, const RecordedLimit& limit, std::string_view why) {
  if (!active()) return;
  OpenChecks();
  WriteCheckHead(kind, limit);
  out_->Key("made").Bool(false).Key("not_made_because").Text(why).EndObject();
}

JsonOut& RunRecord::Trailer(const std::vector<CheckKind>& asked) {
  JsonOut& out = *out_;
  if (!checks_closed_) {
    // A check still open here was cut short: its pending row is written and it is closed as not
    // made.
    if (in_check_) EndCheck(false, 0);
    // Needed even when no check was begun, so that the array ended below exists; with nothing
    // asked the record then has an empty "checks".
    OpenChecks();
    for (CheckKind kind : asked) {
      if (std::find(recorded_.begin(), recorded_.end(), kind) != recorded_.end()) continue;
      const CheckNames names = NamesOf(kind);
      out.BeginObject().Key("check").Text(names.name).Key("switch").Text(names.option);
      out.Key("limit").Null().Key("made").Bool(false);
      out.Key("not_made_because").Text("the run ended before it").EndObject();
    }
    out.EndArray();
    checks_closed_ = true;
  }
  out.Key("ended").Text(clock_->Timestamp());
  // A clock that went backwards gives 0, not a negative duration.
  out.Key("duration_seconds").Real(std::max(0.0, clock_->Seconds() - started_), 3);
  return out;
}

bool RunRecord::Finish(std::string& problem) {
  // A run without a record has nothing to write, which is no failure.
  if (!active()) return true;
  out_->EndObject();
  out_->Flush();
  // The writer stands over *file_, so it goes first, after its flush and before the commit. From
  // here on active() is false.
  out_.reset();
  const bool committed = file_->Commit(problem);
  file_.reset();
  return committed;
}

}  // namespace korvel
