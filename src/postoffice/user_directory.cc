// SPDX-License-Identifier: MIT
#include "postoffice/user_directory.h"

#include <algorithm>

#include "postoffice/run_tool.h"
#include "postoffice/tool_command.h"
#include "protocol/files.h"
#include "text/text_ops.h"

namespace korvel {

void ExportNames(Runtime& rt, const Settings& settings) {
  rt.console.TracePrint(" ");
  rt.console.TracePrint(std::string(76, '='));
  rt.console.TracePrint("Sub:  ExportNames (Export User Names)");
  rt.console.PrintLine(" ");
  ToolCommand command;
  rt.Do([&] { command = ExportCommand(settings, rt.platform.processes.Specials()); });
  rt.console.TracePrint(command.Display);
  rt.Do([&] { RunPostOfficeProgram(rt, command); });
}

namespace {

std::string FullNameOf(const std::string& line) { return TrimRight(TrimLeft(SliceText(line, 6))); }
// Blanks before the name are skipped before it is cut to 50, so that a
// name of 50 characters comes back whole.
std::string ResultOf(const std::string& line) {
  return TrimRight(SliceText(TrimLeft(SliceText(line, 6)), 1, 50));
}
// The same for a full name already found: its first 50 characters.
std::string ResultOfFullName(std::string_view full_name) {
  return TrimRight(full_name.substr(0, 50));
}

// Where FullNameOf's text starts in `line`: from the sixth character, the
// blanks before it left out.
std::size_t FullNameStart(std::string_view line) {
  std::size_t first = std::min<std::size_t>(5, line.size());
  while (first < line.size() && line[first] == ' ') ++first;
  return first;
}

bool IsCandidate(std::string_view full_name, std::string_view name, Cut cut) {
  if (!full_name.starts_with(name)) return false;
  return cut == Cut::kFilled || full_name.size() == name.size() || full_name[name.size()] == ' ';
}

}  // namespace

FullName ResolveFullName(Runtime& rt, const std::string& name, Cut cut) {
  int channel = 0;
  rt.Do([&] { channel = rt.files.FreeChannel(); });
  rt.Do([&] { rt.files.OpenRead(kUserDirectory, channel); });
  std::string line, containing, candidate;
  bool contained = false;
  int candidates = 0;
  while (candidates < 2 && !rt.Test([&] { return rt.files.AtEnd(channel); })) {
    // A line that could not be read is not the last one again.
    if (!rt.Do([&] { rt.files.ReadLine(channel, line); })) continue;
    if (cut == Cut::kFilled && !contained && rt.Test([&] {
          return FindText(line, protocol::kNameKey) > 0 && FindText(line, name) > 0;
        })) {
      contained = true;
      rt.Do([&] { containing = ResultOf(line); });
    }
    if (rt.Test([&] {
          return FindText(line, protocol::kNameKey) == 1 &&
                 IsCandidate(FullNameOf(line), name, cut);
        })) {
      std::string result;
      rt.Do([&] { result = ResultOf(line); });
      if (candidates == 0 || result != candidate) ++candidates;
      if (candidates == 1) candidate = std::move(result);
    }
  }
  rt.Do([&] { rt.files.CloseChannel(channel); });
  if (candidates > 1) return {name, true};
  if (candidates == 1) return {candidate};
  return {contained ? containing : name};
}

std::size_t UserDirectory::HeldBytes() const {
  return text_.size() + by_full_name_.size() * sizeof(std::uint32_t);
}

void UserDirectory::Clear() {
  identity_.reset();
  std::string().swap(text_);
  std::vector<std::uint32_t>().swap(by_full_name_);
}

std::string_view UserDirectory::NameAt(std::uint32_t at) const {
  std::string_view rest = std::string_view(text_).substr(at);
  std::string_view name = rest.substr(0, rest.find('\0'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// Reading the directory into memory is no statement of the run: what fails
// here is not the trap's, since the lookup then falls back to the plain
// reading, which hands its own failures to the trap.
bool UserDirectory::Load(Runtime& rt) {
  Clear();
  FileIdentity identity;
  try {
    identity = rt.files.Identify(kUserDirectory);
  } catch (const Failure&) {
    return false;
  }
  // Room for the most the file can give, so that the text never moves as
  // it grows; room that is not written costs no memory on a system that
  // hands out pages as they are touched. A name line is at least six
  // bytes with its line end.
  const auto most = static_cast<std::size_t>(std::max<std::int64_t>(identity.size, 0));
  text_.reserve(std::min(most, bound_) + 1);
  by_full_name_.reserve(std::min(most, bound_) / 6 + 1);
  int channel = 0;
  bool whole = true;
  try {
    channel = rt.files.FreeChannel();
    rt.files.OpenRead(kUserDirectory, channel);
    std::string line;
    while (whole && !rt.files.AtEnd(channel)) {
      try {
        rt.files.ReadLine(channel, line);
      } catch (const Failure& failure) {
        if (failure.code != ErrorCode::kOutOfStringSpace) throw;
        continue;  // a line too long for a text is passed over, as when scanning
      }
      const int name_at = FindText(line, protocol::kNameKey);
      if (name_at == 0) continue;
      if (name_at == 1) {
        by_full_name_.push_back(static_cast<std::uint32_t>(text_.size() + FullNameStart(line)));
      }
      text_ += line;
      text_ += '\0';
      // Past the bound the file is not held: a lookup reads it instead.
      whole = HeldBytes() <= bound_;
    }
  } catch (const Failure&) {
    whole = false;
  }
  try {
    rt.files.CloseChannel(channel);
  } catch (const Failure&) {
    whole = false;
  }
  if (!whole) {
    if (HeldBytes() > bound_) past_bound_ = identity;
    Clear();
    return false;
  }
  std::stable_sort(by_full_name_.begin(), by_full_name_.end(),
                   [this](std::uint32_t a, std::uint32_t b) { return NameAt(a) < NameAt(b); });
  identity_ = identity;
  return true;
}

void UserDirectory::Refresh(Runtime& rt) {
  held_ = false;
  std::optional<FileIdentity> now;
  try {
    now = rt.files.Identify(kUserDirectory);
  } catch (const Failure&) {
  }
  if (!now || now == past_bound_) return;
  if (now != identity_ && !Load(rt)) return;
  held_ = identity_ == now;
}

FullName UserDirectory::Resolve(Runtime& rt, const std::string& name, Cut cut) {
  if (!held_) return ResolveFullName(rt, name, cut);
  // The candidates: among the full names that begin with the name, side by
  // side in sorted order. Two that differ are enough to know the answer.
  auto first = std::lower_bound(
      by_full_name_.begin(), by_full_name_.end(), name,
      [this](std::uint32_t at, const std::string& key) { return NameAt(at) < key; });
  std::size_t candidates = 0;
  std::string candidate;
  for (auto it = first; it != by_full_name_.end() && NameAt(*it).starts_with(name); ++it) {
    if (!IsCandidate(NameAt(*it), name, cut)) continue;
    std::string result = ResultOfFullName(NameAt(*it));
    if (candidates > 0 && result == candidate) continue;
    if (++candidates > 1) return {name, true};
    candidate = std::move(result);
  }
  if (candidates == 1) return {candidate};
  if (cut == Cut::kFilled) {
    std::string_view rest = text_;
    while (!rest.empty()) {
      std::string_view line = rest.substr(0, rest.find('\0'));
      if (FindText(line, name) > 0) return {ResultOf(std::string(line))};
      rest.remove_prefix(line.size() + 1);
    }
  }
  return {name};
}

FullName UserDirectory::ResolveListed(Runtime& rt, std::string_view columns,
                                      const std::string& name) {
  if (name.size() >= 20) return Resolve(rt, name);
  if (name.size() == 19 && columns.size() == 20 && columns[19] == ' ' && columns[0] != ' ') {
    return Resolve(rt, name, Cut::kAtBlank);
  }
  return {name};
}

void ReportAmbiguousName(Runtime& rt, std::string_view name) {
  rt.console.PrintText("Mailbox name ");
  rt.console.PrintText(name);
  rt.console.PrintLine(" fits more than one user: not warned");
  // A user over a limit who was not warned is a run that fell short.
  rt.undone.Add("mailbox name " + std::string(name) + " fits more than one user, not warned");
}

}  // namespace korvel
