#include "common/programs.h"

#include <cstdio>
#include <optional>
#include <string>

#include "common/dos_file.h"
#include "common/listing.h"
#include "common/text.h"
#include "platform/cp437.h"
#include "platform/system.h"

namespace korvel::tools {
namespace {

int Chkstat(Store& store, const Call& call, Complaints& say) {
  if (!call.request) {
    say.Problem("unknown request " + call.rest);
    return say.Status();
  }
  const Request& request = *call.request;
  const std::vector<User>& users = store.Users(say);
  std::optional<SizeListing> sizes;
  std::optional<AgeListing> ages;
  if (request.sizes) {
    sizes.emplace(store.PostOffice());
  } else {
    ages.emplace(store.PostOffice(), request.folder, request.days);
  }
  for (const User& user : users) {
    Figures figures;
    if (!store.Count(user, request, figures, say)) {
      say.Problem("the mailbox of " + user.login + " is left out of the listing");
      continue;
    }
    if (sizes) sizes->Row(user.listed, figures);
    if (ages) ages->Row(user.listed, figures);
  }
  store.Counted(request, say);
  return say.Status(sizes ? sizes->Finish() : ages->Finish());
}

// The directory file: for each user its listed name, its address and its
// location, "L", a local user.
int Export(Store& store, const Call& call, Complaints& say) {
  const std::vector<User>& users = store.Users(say);
  if (call.file.empty()) {
    say.Problem("no @file given");
    return say.Status();
  }
  std::string directory = "EXPORT 5.0  Directory of post office " + store.PostOffice() + "\r\n\r\n";
  for (const User& user : users) {
    directory +=
        "Name: " + user.listed + "\r\nAddr: " + store.AddressOf(user) + "\r\nLocn: L\r\n\r\n";
  }
  if (!WriteDosFile(call.file, directory)) {
    say.Problem("cannot write " + call.file);
    return say.Status();
  }
  std::printf("EXPORT 5.0: %zu directory entries exported\r\n", users.size());
  return say.Status();
}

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
      message.text.push_back(std::move(*text));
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
  std::size_t delivered = store.Deliver(message, recipients, say);
  std::printf("IMPORT 5.0: message from %s delivered to %zu recipient(s)\r\n",
              message.file.from.c_str(), delivered);
  return say.Status();
}

}  // namespace

int RunProgram(Program program, int argc, char** argv, const StoreKind& kind) {
  ReadyStandardStreams();  // the listings and lines end their lines themselves
  Complaints say(NameOf(program), kind.complaints);
  Call call;
  std::string problem;
  if (!ReadCall(program, argc, argv, call, problem)) {
    say.Problem(problem);
    return say.Status();
  }
  std::unique_ptr<Store> store = kind.open(call, say);
  if (!store) return 1;
  switch (program) {
    case Program::kChkstat:
      return Chkstat(*store, call, say);
    case Program::kExport:
      return Export(*store, call, say);
    case Program::kImport:
      return Import(*store, call, kind, say);
  }
  return 1;
}

}  // namespace korvel::tools
