// SPDX-License-Identifier: MIT
#include "common/message_file.h"

#include "common/text.h"
#include "protocol/files.h"

namespace korvel::tools {
namespace {

// Reads a message file in one pass over its lines, sorting them by keyword into sender,
// recipients, subject, urgency, attachment and body pieces. The contents line switches the pass
// from header to body, where unmatched lines become text.
bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// What follows `keyword` where `line` begins with it.
bool After(std::string_view line, std::string_view keyword, std::string_view& rest) {
  if (!StartsWith(line, keyword)) return false;
  rest = line.substr(keyword.size());
  return true;
}

}  // namespace

// Recipients and pieces are appended, so `message` should come in fresh. A refused text leaves it
// untouched.
bool ParseMessageFile(std::string_view text, MessageFile& message) {
  using namespace protocol;
  if (!StartsWith(text, kMessageKeyword)) return false;
  // "Priority: URGENT": its keyword, and the word that makes it urgent.
  const std::string_view priority = kUrgentLine.substr(0, kUrgentLine.find(' ') + 1);
  const std::string_view urgent = kUrgentLine.substr(priority.size());
  bool contents = false;
  EachLine(text, [&](std::string_view line, std::size_t) {
    std::string_view rest;
    // File and include lines are tried before the `contents` test; after it they would end up as
    // body text.
    if (After(line, kFileItemKeyword, rest)) {
      message.attachment = Trim(rest);
    } else if (After(line, kIncludeKeyword, rest)) {
      message.pieces.push_back({std::string(Trim(rest)), true});
    } else if (contents) {
      // Text after an include needs a new piece, or it would be appended to the file's name.
      if (message.pieces.empty() || message.pieces.back().include) message.pieces.push_back({});
      message.pieces.back().text.append(line).append("\r\n");
    } else if (After(line, kFromKeyword, rest)) {
      message.from = rest;
    } else if (After(line, kToKeyword, rest)) {
      message.recipients.emplace_back(rest);
    } else if (After(line, priority, rest)) {
      message.urgent = Trim(rest) == urgent;
    } else if (After(line, kSubjectKeyword, rest)) {
      message.subject = rest;
    } else if (line == kContentsLine) {
      contents = true;
    }
  });
  return true;
}

}  // namespace korvel::tools
