// SPDX-License-Identifier: MIT
#include "common/programs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "common/dos_file.h"
#include "common/listing.h"
#include "common/pace.h"
#include "common/text.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/system.h"
#include "protocol/files.h"
#include "protocol/import_status.h"
#include "protocol/settings_file.h"

namespace korvel::tools {
namespace {

int Chkstat(Store& store, const Call& call, Complaints& say) {
  if (!call.request) {
    say.Problem("unknown request " + call.rest);
    return say.Status();
  }
  const Request& request = *call.request;
  if (!store.Ready(request, say)) return say.Status(false);
  std::optional<SizeListing> sizes;
  std::optional<AgeListing> ages;
  // Begun at the first user: what the store says of its users comes first.
  auto begin = [&] {
    if (sizes || ages) return;
    if (request.kind == CheckKind::kSize) {
      sizes.emplace(store.PostOffice());
    } else {
      ages.emplace(store.PostOffice(), request.kind, request.days);
    }
  };
  bool whole = store.EachUser(say, [&](const User& user) {
    begin();
    Figures figures;
    if (!store.Count(user, request, figures, say)) {
      say.Problem("the mailbox of " + user.login + " is left out of the listing");
      return;
    }
    if (sizes) sizes->Row(user.listed, figures);
    if (ages) ages->Row(user.listed, figures);
  });
  begin();
  store.Counted(request, say);
  // Without every user no "Subtotal" row: korvel must not take the rows
  // for the whole post office.
  if (!whole) return say.Status(false);
  return say.Status(sizes ? sizes->Finish() : ages->Finish());
}

// The directory file: for each user its listed name, its address and its
// location, "L", a local user; written as the users come.
int Export(Store& store, const Call& call, Complaints& say) {
  if (call.file.empty()) {
    store.EachUser(say, [](const User&) {});
    say.Problem("no @file given");
    return say.Status();
  }
  DosFileWriter file;
  bool opened = false, open = false;
  std::size_t entries = 0;
  auto begin = [&] {
    if (opened) return;
    opened = true;
    open = file.Open(call.file);
    file.Write(std::string(protocol::kExport) + " 5.0  Directory of post office " +
               store.PostOffice() + "\r\n\r\n");
  };
  bool whole = store.EachUser(say, [&](const User& user) {
    begin();
    using namespace protocol;
    file.Write(std::string(kNameKey) + " " + user.listed + "\r\n" + std::string(kAddressKey) + " " +
               store.AddressOf(user) + "\r\n" + std::string(kLocationKey) + " L\r\n\r\n");
    ++entries;
  });
  begin();
  if (!(open && file.Close())) {
    say.Problem("cannot write " + call.file);
    return say.Status();
  }
  if (!whole) return say.Status(false);
  std::printf("EXPORT 5.0: %zu directory entries exported\r\n", entries);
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

// A user warning to each of `users`, each with what the store can tell
// that user after korvel's text.
std::vector<bool> DeliverWarning(Store& store, const Message& message, CheckKind check,
                                 const std::vector<User>& users, Complaints& say) {
  std::vector<bool> done;
  std::vector<std::string> seen;
  for (const User& user : users) {
    // A user named twice is warned once.
    bool again = std::any_of(seen.begin(), seen.end(), [&](const std::string& login) {
      return SameDosName(login, user.login);
    });
    seen.push_back(user.login);
    if (again) {
      done.push_back(false);
      continue;
    }
    Message own = message;
    if (check == CheckKind::kSize) {
      std::vector<FolderFigures> folders;
      if (store.FoldersOf(user, folders, say)) own.details = WhereTheSpaceWent(folders);
    } else {
      // The days, from the subject as korvel composed it.
      auto figures = protocol::ReadWarningSubject(check, message.file.subject);
      Figures old;
      if (figures && store.OldOf(user, check, figures->limit, old, say)) {
        own.details = OldMessagesText(check, figures->limit, old);
      }
    }
    std::vector<bool> one = store.Deliver(own, {user}, say);
    done.push_back(!one.empty() && one.front());
  }
  return done;
}

// What IMPORT did with a message.
struct Outcome {
  std::size_t delivered = 0, held = 0;
  bool pace_kept = true;
};

// Delivers to `users`, at the store's pace for a user warning: a user
// warned of the same kind within the pace is held back and said. A
// warning lost is worse than one sent twice: where the pace's ledger
// cannot be had the warning goes as if there were no pace.
Outcome Delivered(Store& store, const Call& call, const Message& message,
                  const std::vector<User>& users, Complaints& say) {
  const std::optional<CheckKind> warning = WarningOf(call.file, message.file);
  const long long days = store.RemindDays();
  auto count = [](const std::vector<bool>& done) {
    return static_cast<std::size_t>(std::count(done.begin(), done.end(), true));
  };
  Outcome outcome;
  if (!warning) {
    outcome.delivered = count(store.Deliver(message, users, say));
    return outcome;
  }
  if (days <= 0) {
    outcome.delivered = count(DeliverWarning(store, message, *warning, users, say));
    return outcome;
  }
  std::string text;
  if (!store.OpenLedger(text, say)) {
    say.Note("the reminder pace could not be kept; delivered as if it were 0");
    outcome.delivered = count(DeliverWarning(store, message, *warning, users, say));
    outcome.pace_kept = false;
    return outcome;
  }
  Ledger ledger;
  if (std::string problem; !ledger.Read(text, problem)) {
    say.Note("the ledger of the reminder pace is damaged (" + problem + "); taken as empty");
  }
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  std::vector<User> due;
  for (const User& user : users) {
    std::optional<std::int64_t> last = ledger.LastDelivered(user.login, *warning);
    if (last && *last <= now && now - *last < days * 86400) {
      std::string why = HeldBackWords(*last, now);
      say.Note(user.login + ": " + why);
      ledger.Held(user.login, *warning, now, why);
      ++outcome.held;
    } else {
      due.push_back(user);
    }
  }
  std::vector<bool> done = DeliverWarning(store, message, *warning, due, say);
  for (std::size_t i = 0; i < due.size() && i < done.size(); ++i) {
    if (done[i]) ledger.Delivered(due[i].login, *warning, now);
  }
  if (!store.CloseLedger(ledger.Text(now, days), say)) {
    say.Note("the reminder pace could not be kept: its ledger was not written");
    outcome.pace_kept = false;
  }
  outcome.delivered = count(done);
  return outcome;
}

// IMPORT's exit status (protocol/import_status.h).
int ImportStatus(const Outcome& outcome, const Complaints& say) {
  if (say.troubled()) return protocol::kImportNotDone;
  if (!outcome.pace_kept) return protocol::kImportPaceNotKept;
  if (outcome.held > 0 && outcome.delivered == 0) return protocol::kImportHeldBack;
  return protocol::kImportDelivered;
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

// A key of POSTKEEP.INI by korvel's own rule (protocol/settings_file.h):
// the store the nightly run would open; "" where no line holds it.
std::string Setting(std::string_view text, std::string_view key) {
  return protocol::SettingIn(text, key).value_or("");
}

long long Number(std::string_view text) {
  text = Trim(text);
  long long number = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || number > 1000000000) break;
    number = number * 10 + (c - '0');
  }
  return number;
}

// A user warning of `check` as korvel writes it, its user text included;
// its subject as IMPORT's parser keeps it, after "Subject:".
Message UserWarning(CheckKind check, const std::string& to, std::string_view figure,
                    std::string_view limit) {
  const protocol::CheckWords& words = protocol::WordsOf(check);
  Message message;
  message.file.from = words.sender;
  message.file.recipients = {to};
  message.file.urgent = true;
  message.file.subject =
      protocol::WarningSubject(check, figure, limit).substr(protocol::kSubjectKeyword.size());
  std::optional<std::string> text = ReadDosFile(std::string(words.user_text));
  if (text) {
    message.text.push_back({*text, true});
  } else {
    message.text.push_back({std::string(protocol::kNoTextBlanks, ' ') + "\r\n" +
                                std::string(protocol::kNoTextLine) + "\r\n",
                            false});
  }
  return message;
}

// What a Linux user types to ask: the whole command line --help or
// --version, answered on standard output; korvel never passes either.
bool Answered(std::string_view name, std::string_view usage, int argc, char** argv,
              std::string_view manual) {
  if (argc != 2) return false;
  const std::string_view word = argv[1];
  if (word == "--version") {
    std::printf("%s (korvel) %s\n", std::string(name).c_str(), KORVEL_VERSION);
    return true;
  }
  if (word != "--help") return false;
  std::printf("usage: %s %s\nSee %s.\n", std::string(name).c_str(), std::string(usage).c_str(),
              std::string(manual).c_str());
  return true;
}

std::string UsageOf(Program program) {
  using namespace protocol;
  const std::string start = "postoffice password path ";
  switch (program) {
    case Program::kChkstat: {
      std::string requests;
      for (std::size_t i = 0; i < std::size(kChecks); ++i) {
        const CheckWords& words = WordsOf(kChecks[i]);
        requests += (i == 0   ? ""
                     : i == 1 ? " | "
                              : " |\n       ") +
                    std::string(words.request) + (words.takes_days ? "n" : "");
      }
      return start + requests +
             "\nLists every mailbox's sizes, or the old messages of its Message Log or Trash "
             "folder.";
    }
    case Program::kExport:
      return start + std::string(kFileMark) + "FILE " + std::string(kExportRequest) +
             "\nWrites the user directory into FILE.";
    case Program::kImport:
      return start + std::string(kFileMark) +
             "FILE\nDelivers korvel's message file FILE to the users it names.";
  }
  return "";
}

}  // namespace

namespace {

int TestSender(std::string_view name, int argc, char** argv, const StoreKind& kind) {
  if (Answered(name,
               "USER   (in korvel's working directory)\n"
               "Sends USER one warning of each kind, with the user's real figures.",
               argc, argv, kind.manual)) {
    return 0;
  }
  Complaints say(name, Channel::kStandardError);
  if (argc != 2 || argv[1][0] == '-') {
    say.Problem("usage: " + std::string(name) + " USER   (in korvel's working directory)");
    return say.Status();
  }
  std::optional<std::string> settings = ReadDosFile(std::string(protocol::kSettingsFile));
  if (!settings) {
    say.Problem("no " + std::string(protocol::kSettingsFile) +
                " here: run it in korvel's working directory");
    return say.Status();
  }
  Call call{Program::kImport,
            Setting(*settings, protocol::kPoNameKey),
            Setting(*settings, protocol::kPoPassKey),
            Setting(*settings, protocol::kPoPathKey),
            "",
            std::nullopt,
            ""};
  std::unique_ptr<Store> store = kind.open(call, say);
  if (!store) return 1;
  User user;
  if (store->Recipient(argv[1], user, say) != Found::kOne) {
    say.Problem("no one user is named \"" + std::string(argv[1]) + "\"");
    return say.Status();
  }
  std::size_t sent_count = 0;
  for (CheckKind check : protocol::kChecks) {
    std::string figure, limit;
    if (check == CheckKind::kSize) {
      std::vector<FolderFigures> folders;
      long long bytes = 0;
      if (store->FoldersOf(user, folders, say)) {
        for (const FolderFigures& folder : folders) bytes = SaturatingSum(bytes, folder.bytes);
      }
      figure = std::to_string(bytes >= 1000 ? bytes / 1000 : bytes);
      limit = std::to_string(Number(Setting(*settings, protocol::WordsOf(check).limit_key)));
    } else {
      // The days as korvel holds them; the count in korvel's printed form,
      // a blank either side.
      limit = Setting(*settings, protocol::WordsOf(check).limit_key);
      Figures old;
      store->OldOf(user, check, Number(limit), old, say);
      figure = " " + std::to_string(old.old) + " ";
    }
    Message message = UserWarning(check, user.listed, figure, limit);
    for (bool done : DeliverWarning(*store, message, check, {user}, say)) sent_count += done;
  }
  std::printf("%s: %zu of 3 test warnings delivered to %s\n", std::string(name).c_str(), sent_count,
              user.login.c_str());
  return say.Status(sent_count == 3);
}

int Started(Program program, int argc, char** argv, const StoreKind& kind) {
  if (Answered(NameOf(program), UsageOf(program), argc, argv, kind.manual)) return 0;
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

// What no program may let out of its main: an exception (of a library,
// or memory run short) ends it named, with status 1, not by abort.
template <class Body>
int Guarded(std::string_view name, Body&& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    Complaints(name, Channel::kStandardError).Problem(std::string("stopped: ") + error.what());
  }
  return 1;
}

}  // namespace

int RunTestSender(std::string_view name, int argc, char** argv, const StoreKind& kind) {
  ReadyStandardStreams();
  return Guarded(name, [&] { return TestSender(name, argc, argv, kind); });
}

int RunProgram(Program program, int argc, char** argv, const StoreKind& kind) {
  ReadyStandardStreams();  // the listings and lines end their lines themselves
  return Guarded(NameOf(program), [&] { return Started(program, argc, argv, kind); });
}

}  // namespace korvel::tools
