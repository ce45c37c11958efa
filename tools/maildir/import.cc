// IMPORT for a Maildir store.
//   IMPORT domain password root @FILE
// reads the message file FILE of the working directory (mail_message.h),
// with the files its "Include: " and "File item: " lines name, and delivers
// one Internet message to each user its "To: " lines name: into the user's
// Maildir, or through the delivery command the store's settings name. A
// recipient that names no user, or more than one, gets nothing and is
// named on standard error; so is a delivery that fails, and nothing of it
// is left behind. The exit status is 0 only when every recipient got the
// message.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <set>
#include <string>

#include "common/dos_file.h"
#include "maildir/mail_message.h"
#include "maildir/maildir.h"
#include "maildir/open_store.h"
#include "platform/dos_names.h"
#include "platform/system.h"

namespace korvel::tools {
namespace {

std::string AddressOf(const User& user, const std::string& domain) {
  return user.login.find('@') == std::string::npos ? user.name + "@" + domain : user.login;
}

std::string MessageId(const std::string& domain) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  return std::to_string(now.tv_sec) + "." + std::to_string(now.tv_usec) + "." +
         std::to_string(getpid()) + ".korvel@" + domain;
}

// The postmaster's address: the setting as it stands when it is one.
std::string PostmasterAddress(const StoreSettings& settings) {
  return settings.postmaster.find('@') != std::string::npos
             ? settings.postmaster
             : settings.postmaster + "@" + settings.domain;
}

// The login "To: Administrator" stands for: an address of the store's
// domain stands for its local part too.
std::string PostmasterLogin(const StoreSettings& settings) {
  std::size_t at = settings.postmaster.find('@');
  if (at != std::string::npos && SameDosName(settings.postmaster.substr(at + 1), settings.domain)) {
    return settings.postmaster.substr(0, at);
  }
  return settings.postmaster;
}

std::vector<std::string> DeliveryCommand(const Store& store, const User& user) {
  std::vector<std::string> command;
  for (const std::string& word : store.settings.deliver) {
    command.push_back(
        Expand(word, {{'u', user.login}, {'n', user.name}, {'d', store.settings.domain}}));
  }
  return command;
}

Owner OwnerOf(const Store& store, const User& user) {
  if (user.uid >= 0) return {user.uid, user.gid};
  struct stat info;
  if (stat(store.root.c_str(), &info) != 0) return {};
  return {static_cast<long long>(info.st_uid), static_cast<long long>(info.st_gid)};
}

int Import(const Store& store, const std::string& file) {
  std::optional<std::string> bytes = ReadDosFile(file);
  MessageFile message;
  if (!bytes || !ParseMessageFile(*bytes, message)) {
    Complain("IMPORT", "no message file " + file);
    return 1;
  }
  // Everything the message holds is read before anything is delivered.
  std::string text;
  for (const MessageFile::Piece& piece : message.pieces) {
    if (!piece.include) {
      text += TextToUtf8(piece.text);
      continue;
    }
    std::optional<std::string> included = ReadDosFile(piece.text);
    if (!included) {
      Complain("IMPORT", "the included file " + piece.text + " cannot be read; nothing delivered");
      return 1;
    }
    text += TextToUtf8(*included);
  }
  std::string attached;
  if (!message.attachment.empty()) {
    std::optional<std::string> content = ReadDosFile(message.attachment);
    if (!content) {
      Complain("IMPORT",
               "the attached file " + message.attachment + " cannot be read; nothing delivered");
      return 1;
    }
    attached = TextToUtf8(*content);
  }
  bool all = true;
  std::set<std::string> chosen;
  std::vector<User> recipients;
  for (const std::string& name : message.recipients) {
    User user;
    switch (FindRecipientIn(store.directory, store.settings.domain, name,
                            PostmasterLogin(store.settings), user)) {
      case Found::kOne:
        if (chosen.insert(DosUpper(user.name)).second) recipients.push_back(std::move(user));
        break;
      case Found::kNone:
        Complain("IMPORT", "no user is named \"" + TextToUtf8(name) + "\"; not delivered to it");
        all = false;
        break;
      case Found::kSeveral:
        Complain("IMPORT", "\"" + TextToUtf8(name) +
                               "\" names more than one user; delivered to none of them");
        all = false;
        break;
    }
  }
  Mail mail;
  mail.from = {TextToUtf8(message.from), PostmasterAddress(store.settings)};
  mail.urgent = message.urgent;
  mail.subject = TextToUtf8(message.subject);
  mail.text = text;
  mail.attachment = message.attachment;
  mail.attached = attached;
  mail.date = std::time(nullptr);
  mail.message_id = MessageId(store.settings.domain);
  std::size_t delivered = 0;
  for (const User& user : recipients) {
    mail.to = {user.full_name, AddressOf(user, store.settings.domain)};
    std::string composed = ComposeMail(mail), problem, maildir = store.MaildirOf(user);
    bool done;
    if (!store.settings.deliver.empty()) {
      done =
          DeliverByCommand(DeliveryCommand(store, user), composed, store.settings.timeout, problem);
    } else {
      done = DeliverIntoMaildir(store.BoundaryOf(user), maildir, composed, OwnerOf(store, user),
                                problem);
    }
    if (done) {
      ++delivered;
    } else {
      Complain("IMPORT", "not delivered to " + user.login + ": " + problem);
      all = false;
    }
  }
  std::printf("IMPORT 5.0: message from %s delivered to %zu recipient(s)\r\n", message.from.c_str(),
              delivered);
  return all ? 0 : 1;
}

}  // namespace
}  // namespace korvel::tools

int main(int argc, char** argv) {
  korvel::ReadyStandardStreams();  // its line ends its line itself
  using namespace korvel::tools;
  std::optional<Store> store = OpenStore("IMPORT", argc, argv, false);
  if (!store) return 1;
  if (argc < 5 || argv[4][0] != '@') {
    Complain("IMPORT", "no @file given");
    return 1;
  }
  return Import(*store, argv[4] + 1);
}
