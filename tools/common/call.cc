// SPDX-License-Identifier: MIT
#include "common/call.h"

#include <algorithm>

#include "platform/dos_names.h"

namespace korvel::tools {
namespace {

// The days of a request: a decimal number, blanks around it allowed,
// held to a range the clock can take.
bool Days(std::string_view text, long long& days) {
  std::size_t at = text.find_first_not_of(' ');
  // A text that is empty or all blanks, as when "DAYS/" ends the line, is no number.
  if (at == std::string_view::npos) return false;
  bool negative = text[at] == '-';
  if (negative || text[at] == '+') ++at;
  // A digit must follow the sign directly, so "+" and "- 7" are both refused.
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
  days = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Held at each digit, not at the end: days is at most 1000000 before the next multiplication,
    // so no number of digits can overflow it.
    days = std::min(days * 10 + (text[at] - '0'), 1000000LL);
  }
  if (text.find_first_not_of(' ', at) != std::string_view::npos) return false;
  if (negative) days = -days;
  return true;
}

std::optional<Request> RequestOf(std::string_view rest) {
  if (rest == "MESSAGES/ALL") return Request{};
  for (auto [words, folder] :
       {std::pair{std::string_view("MESSAGES/MSGLOG/DAYS/"), Folder::kMessageLog},
        std::pair{std::string_view("MESSAGES/TRASHFOLD/DAYS/"), Folder::kTrash}}) {
    // Made anew for each form, since a Days that fails can leave a number behind.
    Request request{false, folder, 0};
    if (rest.substr(0, words.size()) == words && Days(rest.substr(words.size()), request.days)) {
      return request;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string_view NameOf(Program program) {
  switch (program) {
    case Program::kChkstat:
      return "CHKSTAT";
    case Program::kExport:
      return "EXPORT";
    case Program::kImport:
      return "IMPORT";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

bool ReadCall(Program program, int argc, char** argv, Call& call, std::string& problem) {
  std::string name(NameOf(program));
  // argc counts the program's own name, so 4 means post office, password and path are there.
  if (argc < 4) {
    problem = "usage: " + name + " postoffice password path ...";
    return false;
  }
  // Assigned whole, so that a Call used a second time keeps nothing of the first.
  call = Call{program, argv[1], argv[2], argv[3], "", std::nullopt, ""};
  for (int i = 4; i < argc; ++i) call.rest += (i > 4 ? " " : "") + std::string(argv[i]);
  call.rest = DosUpper(call.rest);
  if (program == Program::kChkstat) call.request = RequestOf(call.rest);
  // Taken from argv and not from rest, so the name keeps the case it was given in. A bare "@"
  // gives "", the same as no file.
  if (program != Program::kChkstat && argc > 4 && argv[4][0] == '@') call.file = argv[4] + 1;
  return true;
}

}  // namespace korvel::tools
