// SPDX-License-Identifier: MIT
#include <cstdio>
#include <optional>

#include "common/dos_file.h"
#include "common/program_verbs.h"
#include "common/text.h"

namespace korvel::tools {
namespace {

// A file the message names that cannot be read: said, and the message goes
// without it, or not at all, as the store has it.
bool Missing(const StoreKind& kind, std::string_view note, std::string_view problem,
             const std::string& name, Complaints& say) {
  if (kind.deliver_without_missing_files) {
    say.Note(std::string(note) + " file " + name + " not found");
    return true;
  }
  say.Problem("the " + std::string(problem) + " file " + name +
              " cannot be read; nothing delivered");
  return false;
}

}  // namespace

int Import(Store& store, const Call& call, const StoreKind& kind, Complaints& say) {
  if (call.file.empty()) {
    say.Problem("no @file given");
    return say.Status();
  }
  std::optional<std::string> bytes = ReadDosFile(call.file);
  Message message;
  if (!bytes || !ParseMessageFile(*bytes, message.file)) {
    say.Problem("no message file " + call.file);
    return say.Status();
  }
  // Everything the message holds is read before anything is delivered.
  for (const MessageFile::Piece& piece : message.file.pieces) {
    std::optional<std::string> text = piece.include ? ReadDosFile(piece.text) : piece.text;
    if (text) {
      message.text.push_back({std::move(*text), piece.include});
    } else if (!Missing(kind, "include", "included", piece.text, say)) {
      return say.Status();
    }
  }
  if (!message.file.attachment.empty()) {
    std::optional<std::string> content = ReadDosFile(message.file.attachment);
    if (content) {
      message.attached = std::move(*content);
    } else if (!Missing(kind, "attached", "attached", message.file.attachment, say)) {
      return say.Status();
    }
  }
  std::vector<User> recipients;
  for (const std::string& name : message.file.recipients) {
    User user;
    std::string shown = say.Shown(Trim(name));
    switch (store.Recipient(name, user, say)) {
      case Found::kOne:
        recipients.push_back(std::move(user));
        break;
      case Found::kNone:
        say.Problem("no user is named \"" + shown + "\"; not delivered to it");
        break;
      case Found::kSeveral:
        say.Problem("\"" + shown + "\" names more than one user; delivered to none of them");
        break;
    }
  }
  Outcome outcome = Delivered(store, call, message, recipients, say);
  std::printf("IMPORT 5.0: message from %s delivered to %zu recipient(s)",
              message.file.from.c_str(), outcome.delivered);
  if (outcome.held > 0) std::printf(", held back for %zu", outcome.held);
  std::printf("\r\n");
  return ImportStatus(outcome, say);
}

}  // namespace korvel::tools
