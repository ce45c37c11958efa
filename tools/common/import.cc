// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/dos_file.h"
#include "common/pace.h"
#include "common/program_verbs.h"
#include "common/text.h"
#include "protocol/files.h"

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

// A dry run korvel hands over (protocol/files.h): the directory to keep
// the messages in and the kept file's order; none where korvel asks for
// no dry run or the store composes none.
struct DryRun {
  std::string directory, order;
};
std::optional<DryRun> DryRunAsked(const StoreKind& kind) {
  if (!kind.composes_dry_runs) return std::nullopt;
  const char* directory = std::getenv(std::string(protocol::kDryRunVariable).c_str());
  const char* order = std::getenv(std::string(protocol::kDryRunMessageVariable).c_str());
  if (directory == nullptr || *directory == '\0' || order == nullptr || *order == '\0') {
    return std::nullopt;
  }
  return DryRun{directory, protocol::SafeFileName(order)};
}

// A dry run's delivery: each recipient's message kept, as it would have
// gone, and said; nothing delivered, no pace kept.
int KeepForDryRun(Store& store, const Call& call, const Message& message, const DryRun& dry,
                  const std::vector<User>& recipients, const std::vector<std::string>& names,
                  Complaints& say) {
  const std::optional<CheckKind> warning = WarningOf(call.file, message.file);
  const std::vector<bool> kept = warning ? DeliverWarning(store, message, *warning, recipients, say)
                                         : store.Deliver(message, recipients, say);
  for (std::size_t i = 0; i < recipients.size() && i < kept.size(); ++i) {
    if (!kept[i]) continue;
    say.Note("\"" + names[i] + "\" " + std::string(protocol::kWouldReach) + " " +
             store.AddressOf(recipients[i]) + " (" +
             protocol::DryRunMailName(dry.order, recipients[i].login) + ")");
  }
  return say.Status();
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
  const std::optional<DryRun> dry = DryRunAsked(kind);
  if (dry && !store.KeepInsteadOfDelivering(dry->directory, dry->order)) {
    say.Problem("this store cannot keep a dry run's messages");
    return say.Status();
  }
  std::vector<User> recipients;
  std::vector<std::string> names;  // as shown, each recipient's
  for (const std::string& name : message.file.recipients) {
    User user;
    std::string shown = say.Shown(Trim(name));
    switch (store.Recipient(name, user, say)) {
      case Found::kOne:
        recipients.push_back(std::move(user));
        names.push_back(shown);
        break;
      case Found::kNone:
        say.Problem(dry ? "\"" + shown + "\": " + std::string(protocol::kNoSuchUser)
                        : "no user is named \"" + shown + "\"; not delivered to it");
        break;
      case Found::kSeveral:
        say.Problem("\"" + shown + "\" names more than one user; delivered to none of them");
        break;
    }
  }
  if (dry) return KeepForDryRun(store, call, message, *dry, recipients, names, say);
  Outcome outcome = Delivered(store, call, message, recipients, say);
  std::printf("IMPORT 5.0: message from %s delivered to %zu recipient(s)",
              message.file.from.c_str(), outcome.delivered);
  if (outcome.held > 0) std::printf(", held back for %zu", outcome.held);
  std::printf("\r\n");
  return ImportStatus(outcome, say);
}

}  // namespace korvel::tools
