// SPDX-License-Identifier: MIT
#include "text/text_ops.h"

#include <algorithm>
#include <cstdio>

#include "text/failure.h"

namespace korvel {

// Provides BASIC-style text operations in which positions count from 1 and bad arguments raise an
// illegal function call. Searching, slicing and overlaying turn the position into an index from 0
// and cut lengths to what the text holds; the rest change case, trim blanks, join parts and format
// a date. The functions share no state, and OverlayText alone changes its argument; the other text
// functions return new strings.
int FindText(int start, std::string_view text, std::string_view pattern) {
  if (start < 1) RaiseError(ErrorCode::kIllegalFunctionCall);
  // Empty text gives 0 even for an empty pattern. In other text an empty pattern is found where
  // the search starts: start 2 in "ABC" gives 2.
  if (text.empty()) return 0;
  auto from = static_cast<std::size_t>(start - 1);
  if (from >= text.size()) return 0;
  std::size_t at = text.find(pattern, from);
  return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

int FindText(std::string_view text, std::string_view pattern) { return FindText(1, text, pattern); }

std::string SliceText(std::string_view text, int start, std::optional<int> length) {
  if (start < 1 || (length && *length < 0)) RaiseError(ErrorCode::kIllegalFunctionCall);
  auto from = static_cast<std::size_t>(start - 1);
  // A start past the end is no error and gives an empty text. A length that is too long is cut by
  // `substr`: "HELLO" from 4 for 9 gives "LO".
  if (from >= text.size()) return {};
  std::size_t count = length ? static_cast<std::size_t>(*length) : std::string_view::npos;
  return std::string(text.substr(from, count));
}

// Overwrites in place and never changes the target's length. "ABCDE" from 4 with "xyz" has room
// for 2 characters and becomes "ABCxy". Unlike SliceText, a start past the end raises an error, so
// an empty target always does.
void OverlayText(std::string& target, int start, std::optional<int> length,
                 std::string_view source) {
  if (start < 1 || (length && *length < 0) || static_cast<std::size_t>(start) > target.size()) {
    RaiseError(ErrorCode::kIllegalFunctionCall);
  }
  auto from = static_cast<std::size_t>(start - 1);
  std::size_t count = std::min(target.size() - from, source.size());
  if (length) count = std::min(count, static_cast<std::size_t>(*length));
  target.replace(from, count, source.substr(0, count));
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Just the ASCII letters change; accented letters of a code page keep their bytes.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string TrimLeft(std::string_view text) {
  // Only spaces count as blanks; a tab stops the trimming.
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimRight(std::string_view text) {
  std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string Join(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  // The total is checked before anything is built; a text of exactly the maximum length is
  // allowed.
  if (total > kMaxTextLength) RaiseError(ErrorCode::kIllegalFunctionCall);
  std::string out;
  out.reserve(total);
  for (std::string_view part : parts) out.append(part);
  return out;
}

std::string Character(int code) {
  if (code < 0 || code > 255) RaiseError(ErrorCode::kIllegalFunctionCall);
  return std::string(1, static_cast<char>(code));
}

std::string CurrentDateText(const Date& today) {
  char text[16];
  // The remainders keep each field to its width, so the date fits the buffer: 12-23-2026 takes 10
  // characters and the closing null.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", today.month % 100, today.day % 100,
                today.year % 10000);
  return text;
}

// Leading spaces go and letters become capitals; trailing spaces stay.
std::string ReadCommandTail(std::string_view command_line) {
  std::size_t first = command_line.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : Upper(command_line.substr(first));
}

}  // namespace korvel
