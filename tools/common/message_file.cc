// SPDX-License-Identifier: MIT
#include "common/message_file.h"

#include "common/text.h"

namespace korvel::tools {
namespace {

// Reads a message file in a single pass over its lines. Each line is tried against the keywords in
// a fixed order, and one flag, set at "Contents:", decides whether a line is message text or a
// header to interpret.
bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

}  // namespace

bool ParseMessageFile(std::string_view text, MessageFile& message) {
  if (!StartsWith(text, "Message:")) return false;
  bool contents = false;
  EachLine(text, [&](std::string_view line, std::size_t) {
    if (StartsWith(line, "File item: ")) {
      message.attachment = Trim(line.substr(11));
    } else if (StartsWith(line, "Include: ")) {
      message.pieces.push_back({std::string(Trim(line.substr(9))), true});
    } else if (contents) {
      // Lines in a row join one piece, and an include ends it: text, an include and more text give
      // three pieces, in the order they stood.
      if (message.pieces.empty() || message.pieces.back().include) message.pieces.push_back({});
      message.pieces.back().text.append(line).append("\r\n");
    } else if (StartsWith(line, "From: ")) {
      message.from = line.substr(6);
    } else if (StartsWith(line, "To: ")) {
      message.recipients.emplace_back(line.substr(4));
    } else if (StartsWith(line, "Priority: ")) {
      message.urgent = Trim(line.substr(10)) == "URGENT";
    } else if (StartsWith(line, "Subject:")) {
      message.subject = line.substr(8);
    } else if (line == "Contents:") {
      contents = true;
    }
  });
  return true;
}

}  // namespace korvel::tools
