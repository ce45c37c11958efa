// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_MESSAGE_FILE_H_
#define KORVEL_TOOLS_COMMON_MESSAGE_FILE_H_

// The message file korvel hands IMPORT: text in code page 437 with CR LF
// line ends.
//
//   Message:            a first line beginning so
//   From: sender        the sender's name
//   To: name            one line per recipient
//   Priority: URGENT    optional
//   Subject:text        the subject
//   Contents:           the text follows, line by line, up to the end;
//   Include: FILE       the text of FILE stands here
//   File item: FILE     FILE is attached (the last such line counts)
//
// "Include: " and "File item: " lines count wherever they stand; before
// "Contents:" any other line is passed over.

#include <string>
#include <string_view>
#include <vector>

namespace korvel::tools {

struct MessageFile {
  // As they stand after their keyword, blanks and all: what the store
  // makes of them is its own.
  std::string from;
  std::vector<std::string> recipients;
  std::string subject;
  bool urgent = false;
  // The text in pieces: a piece is text (lines with their CR LF), or, with
  // `include` set, the name of a file whose text stands there.
  struct Piece {
    std::string text;
    bool include = false;
  };
  std::vector<Piece> pieces;
  std::string attachment;  // a file's name, or ""
};

// False when `text` is no message file (its first line is not "Message:").
// File names are taken without blanks around them: a DOS name has none.
bool ParseMessageFile(std::string_view text, MessageFile& message);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_MESSAGE_FILE_H_
