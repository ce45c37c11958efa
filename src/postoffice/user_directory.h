// SPDX-License-Identifier: MIT
#ifndef KORVEL_POSTOFFICE_USER_DIRECTORY_H_
#define KORVEL_POSTOFFICE_USER_DIRECTORY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/files.h"
#include "settings/settings.h"
#include "text/runtime.h"

namespace korvel {

constexpr std::string_view kUserDirectory = protocol::kNamesFile;

// Has EXPORT write the post office's user directory to NAMES.TMP, for the
// lookups of cut names. Shows a line of one blank on every run, and in debug
// mode its title and the command's display. EXPORT's outcome is not looked
// at.
void ExportNames(Runtime& rt, const Settings& settings);

// What the lookup of a cut name found.
struct FullName {
  std::string name;        // the full name, or the name as it was
  bool ambiguous = false;  // it begins more than one user's name: warn nobody
};

// How a listed name may have been cut to the listing's 20 columns.
enum class Cut {
  kFilled,   // the name fills the 20 columns
  kAtBlank,  // 19 characters and a blank: a longer name may end there
};

// The full name of a user whose listed name may have been cut to the
// listing's 20 columns. NAMES.TMP is read from its first line; a result
// line gives the full name from the line's sixth character, blanks before
// it skipped, at most 50 characters, trimmed of blanks.
// - The candidates are the lines that begin with "Name:" and whose full
//   name (from the sixth character, trimmed) begins with `name`, case
//   counting; for a name cut at a blank, those whose full name begins with
//   `name` and a blank, or is `name` itself. Candidates that give the same
//   full name are one.
// - Exactly one: its line is the result, wherever it stands.
// - Two or more: `ambiguous`, and the name as it was; the warning would
//   go to a guess.
// - None: for a filled name, the first line that holds both "Name:" and
//   `name` anywhere; otherwise, or when no line does, or the file cannot
//   be read, the name as it was.
// The file is closed again before returning.
FullName ResolveFullName(Runtime& rt, const std::string& name, Cut cut = Cut::kFilled);

// The user directory held in memory, for lookups in time independent of
// where a name stands. Refresh, called by a check before its lookups, checks
// that NAMES.TMP is still the file it read, of the same size and
// modification time, and reads it anew when not: the run holds the working
// directory's lock and only its own EXPORT writes that file, so it cannot
// change within a check. No channel stays open between lookups. Its answers
// are ResolveFullName's for the file as it stood at the last Refresh: when
// the file could not be identified or read whole then (or before the first
// Refresh), each lookup is ResolveFullName's own. Only the lines that hold
// "Name:" are kept, end to end in one text, so that memory follows the
// names, not the file; a directory whose names pass `bound` bytes is not
// held at all and every lookup reads the file.
class UserDirectory {
 public:
  static constexpr std::size_t kBound = std::size_t{1} << 28;  // 256 MiB
  explicit UserDirectory(std::size_t bound = kBound) : bound_(bound) {}

  void Refresh(Runtime& rt);

  FullName Resolve(Runtime& rt, const std::string& name, Cut cut = Cut::kFilled);

  // A check's name of a listing row: `columns` are the row's 20 name
  // columns as sliced, `name` the name the check made of them. A name of
  // 20 characters or more is looked up as filled; one of 19 whose 20th
  // column is a blank as cut at that blank (about one long name in ten
  // ends its 20 columns on a blank); any other is the name as it is.
  FullName ResolveListed(Runtime& rt, std::string_view columns, const std::string& name);

  // The bytes it holds now.
  std::size_t HeldBytes() const;

 private:
  bool Load(Runtime& rt);  // false when the file could not be read whole
  void Clear();
  // The full name that begins at `at` in text_, to the end of its line,
  // its blanks at the end left out.
  std::string_view NameAt(std::uint32_t at) const;

  std::size_t bound_;
  std::optional<FileIdentity> identity_;    // of the file as read; none before
  bool held_ = false;                       // the last Refresh holds it
  std::optional<FileIdentity> past_bound_;  // of a file found too large to hold
  // The lines that hold "Name:", in file order, each ended by a NUL (which
  // no line read holds); no other line can match.
  std::string text_;
  // Where the full names of the lines that begin with "Name:" start in
  // text_, in the order of those names.
  std::vector<std::uint32_t> by_full_name_;
};

// The console line, shown on every run, for a row whose cut name fits more
// than one user and whose user was therefore not warned; noted as not done
// as asked.
void ReportAmbiguousName(Runtime& rt, std::string_view name);

}  // namespace korvel

#endif  // KORVEL_POSTOFFICE_USER_DIRECTORY_H_
