// SPDX-License-Identifier: MIT
#include "protocol/checks.h"

#include <algorithm>

#include "protocol/files.h"

namespace korvel::protocol {
namespace {

// Finds the check that a file name or a request belongs to, and composes and reads back a
// warning's subject, with kCheckWords as the source of the fixed words. File names match whatever
// their ASCII case, requests and subjects only exactly. Text that does not fit gives an empty
// optional, so a caller must test the result first.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A number of at most `digits` decimal digits, blanks around it allowed;
// past `most` it is held there.
bool Number(std::string_view text, std::size_t digits, long long most, long long& value) {
  text = Trimmed(text);
  // The length is taken after trimming and counts leading zeros. The caller's limit of 18 digits
  // keeps value * 10 + c within long long.
  if (text.empty() || text.size() > digits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = std::min(value * 10 + (c - '0'), most);
  }
  return true;
}

}  // namespace

std::optional<CheckKind> WarningFileCheck(std::string_view file) {
  for (const CheckWords& words : kCheckWords) {
    if (SameName(file, words.warning_file)) return words.kind;
  }
  return std::nullopt;
}

std::optional<Request> ReadRequest(std::string_view words) {
  for (const CheckWords& check : kCheckWords) {
    if (!check.takes_days) {
      if (words == check.request) return Request{check.kind, 0};
      continue;
    }
    if (words.substr(0, check.request.size()) != check.request) continue;
    // The interpreter may have split the days off at a blank ("DAYS/ 7").
    std::string_view days = Trimmed(words.substr(check.request.size()));
    bool negative = !days.empty() && days.front() == '-';
    if (!days.empty() && (days.front() == '-' || days.front() == '+')) days.remove_prefix(1);
    std::size_t end = days.find_first_not_of("0123456789");
    std::string_view digits = days.substr(0, end);
    // Digits must follow the sign at once and only blanks may follow them: "- 5" has no digits
    // here, and "1 0" leaves "0" over.
    if (digits.empty() || Trimmed(days.substr(digits.size())).size() != 0) continue;
    long long value = 0;
    // Held at each step, not at the end, so a digit string of any length cannot overflow.
    for (char c : digits) value = std::min(value * 10 + (c - '0'), 1000000LL);
    return Request{check.kind, negative ? -value : value};
  }
  return std::nullopt;
}

std::string WarningSubject(CheckKind kind, std::string_view figure, std::string_view limit) {
  const CheckWords& words = WordsOf(kind);
  std::string subject(words.subject_lead);
  subject.append(figure).append(words.subject_middle).append(limit).append(words.subject_end);
  return subject;
}

std::optional<SubjectFigures> ReadWarningSubject(CheckKind kind, std::string_view subject) {
  const CheckWords& words = WordsOf(kind);
  // The table's lead includes "Subject:", which the subject passed in lacks. For the trash check
  // nothing remains, so its lead matches any subject and the middle words must tell it apart.
  const std::string_view lead = words.subject_lead.substr(kSubjectKeyword.size());
  if (subject.substr(0, lead.size()) != lead) return std::nullopt;
  subject.remove_prefix(lead.size());
  // For " 1  old messages in your Trash Folder, 7 days is the limit." the middle starts at 3,
  // leaving " 1 " as the figure and "7" as the limit once the end words are cut.
  const std::size_t middle = subject.find(words.subject_middle);
  if (middle == std::string_view::npos) return std::nullopt;
  std::string_view limit = subject.substr(middle + words.subject_middle.size());
  if (limit.size() < words.subject_end.size() ||
      limit.substr(limit.size() - words.subject_end.size()) != words.subject_end) {
    return std::nullopt;
  }
  limit.remove_suffix(words.subject_end.size());
  SubjectFigures figures;
  if (!Number(subject.substr(0, middle), 18, 999999999999999999LL, figures.figure) ||
      !Number(limit, 6, 1000000, figures.limit)) {
    return std::nullopt;
  }
  return figures;
}

}  // namespace korvel::protocol
