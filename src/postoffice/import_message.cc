// SPDX-License-Identifier: MIT
#include "postoffice/import_message.h"

#include <string>

#include "protocol/files.h"
#include "text/text_ops.h"

namespace korvel {
namespace {

// The lines are written by `write_lines` on a channel opened for `file_name`.
template <class WriteLines>
void WriteMessageFile(Runtime& rt, std::string_view file_name, WriteLines&& write_lines) {
  // Each statement has its own Do, so that after a failure the later ones, CloseChannel included,
  // still run; one Do around them all would drop the rest of the file. The channel stays 0 if no
  // free one can be had.
  int channel = 0;
  rt.Do([&] { channel = rt.files.FreeChannel(); });
  rt.Do([&] { rt.files.OpenWrite(file_name, channel); });
  write_lines(channel);
  rt.Do([&] { rt.files.CloseChannel(channel); });
}

void Line(Runtime& rt, int channel, std::string_view text) {
  rt.Do([&] { rt.files.WriteLine(channel, text); });
}

// The join happens inside the Do, so a failure while building the text is trapped like a failed
// write.
void Line(Runtime& rt, int channel, std::string_view lead, std::string_view text) {
  rt.Do([&] { rt.files.WriteLine(channel, Join({lead, text})); });
}

}  // namespace

void WriteUserWarning(Runtime& rt, std::string_view file_name, const UserWarning& message) {
  WriteMessageFile(rt, file_name, [&](int channel) {
    // The lone blank makes this line "Message: ", while the report's keyword stands without one.
    Line(rt, channel, protocol::kMessageKeyword, " ");
    Line(rt, channel, protocol::kFromKeyword, message.sender);
    Line(rt, channel, protocol::kToKeyword, message.user_name);
    Line(rt, channel, protocol::kUrgentLine);
    Line(rt, channel, message.subject_line);
    Line(rt, channel, protocol::kContentsLine);
    WriteUserTextLines(rt, channel, message.include_name, message.user_text_missing);
  });
}

void WriteAdminReport(Runtime& rt, std::string_view file_name, const Settings& settings,
                      const AdminReport& message) {
  WriteMessageFile(rt, file_name, [&](int channel) {
    Line(rt, channel, protocol::kMessageKeyword);
    WriteRecipientLines(rt, channel, settings);
    Line(rt, channel, protocol::kFromKeyword, message.sender);
    Line(rt, channel, message.subject_line);
    Line(rt, channel, protocol::kContentsLine);
    // An empty body adds no line here, but an empty string within it still writes a blank line.
    for (std::string_view body_line : message.body) Line(rt, channel, body_line);
    Line(rt, channel, protocol::kFileItemKeyword, message.file_item);
  });
}

void WriteRecipientLines(Runtime& rt, int channel, const Settings& settings) {
  const auto& admins = settings.AdminNames;
  if (admins[0].empty()) {
    Line(rt, channel, protocol::kToKeyword, protocol::kAdministrator);
    return;
  }
  // Gaps are skipped and repeats are kept: with the first and third names set, two "To: " lines
  // come out, in that order.
  for (const std::string& admin : admins) {
    if (!admin.empty()) Line(rt, channel, protocol::kToKeyword, admin);
  }
}

void WriteUserTextLines(Runtime& rt, int channel, std::string_view include_name,
                        bool user_text_missing) {
  if (!user_text_missing) {
    Line(rt, channel, protocol::kIncludeKeyword, include_name);
  } else {
    // The parentheses matter: they ask for a count of blanks, where braces could be read as a list
    // of two characters.
    Line(rt, channel, std::string(protocol::kNoTextBlanks, ' '));
    Line(rt, channel, protocol::kNoTextLine);
  }
}

}  // namespace korvel
