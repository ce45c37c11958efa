// SPDX-License-Identifier: MIT
#include "mailhost/host_store.h"

#include <set>

#include "mailhost/delivery_command.h"
#include "mailhost/mail_message.h"
#include "mailhost/secret.h"
#include "platform/dos_names.h"
#include "protocol/files.h"
#include "system/files.h"

namespace korvel::tools::mailhost {

// Carries what the stores of a Unix mail host have in common: opening the settings and checking
// the password, keeping the ledger, and delivering warnings. OpenHost comes first, since it sets
// the settings pointer and the root directory that the other methods read. Deliver then composes
// one mail for each distinct user, sends them all by one of three ways, and turns the outcomes
// back into one answer per user.
std::string HostStore::FromRoot(const std::string& path) const {
  return !path.empty() && path[0] == '/' ? path : root_ + "/" + path;
}

bool HostStore::OpenLedger(std::string_view& body, std::string& added, Complaints& say) {
  std::string problem;
  // A ledger named in the settings is looked for from the store's directory; the default name is
  // left relative, and so lies in the working directory.
  const std::string path = host_->ledger_given ? FromRoot(host_->ledger) : host_->ledger;
  if (ledger_.Open(path, host_->timeout, body, added, problem)) return true;
  say.Note(problem);
  return false;
}

// Works on the same ledger_ object that OpenLedger opens, so no path is given again; a failure
// becomes a note and a false answer.
bool HostStore::AddToLedger(const std::string& entries, Complaints& say) {
  std::string problem;
  if (ledger_.Add(entries, problem)) return true;
  say.Note(problem);
  return false;
}

bool HostStore::WriteLedger(const std::string& text, Complaints& say) {
  std::string problem;
  if (ledger_.Replace(text, problem)) return true;
  say.Note(problem);
  return false;
}

std::string HostStore::MailAddress(const User& user) const {
  // A login without "@" is addressed by the user's `name`, not by the login itself.
  return user.login.find('@') == std::string::npos ? user.name + "@" + host_->domain : user.login;
}

std::vector<bool> HostStore::Deliver(const Message& message, const std::vector<User>& users,
                                     Complaints& say) {
  Mail mail = MailOf(message, PostmasterAddress(*host_), host_->domain);
  mail.mailer = Mailer();
  std::set<std::string> chosen;
  std::vector<Delivery> deliveries;
  std::vector<std::size_t> place;  // each delivery's user among `users`
  for (std::size_t i = 0; i < users.size(); ++i) {
    const User& user = users[i];
    // A mailbox holds a message once: a user named twice gets one copy.
    if (!chosen.insert(DosUpper(user.name)).second) continue;
    mail.to = {user.full_name, MailAddress(user)};
    // Keeps a pointer into `users`, which must stay as it is until the outcomes are reported
    // below. The mail is composed anew for each user because its recipient differs.
    deliveries.push_back({&user, ComposeMail(mail), false, ""});
    // Skipped users make the two lists run apart: for Ann, ANN and Bob there are two deliveries,
    // and `place` is {0, 2}.
    place.push_back(i);
  }
  // Tested first, so with a keep directory set no mail is delivered, whatever the `deliver`
  // setting says.
  if (!keep_directory_.empty()) {
    Keep(deliveries);
  } else if (host_->deliver.empty()) {
    DeliverOwn(deliveries);
  } else {
    for (Delivery& delivery : deliveries) {
      delivery.done =
          DeliverByCommand(DeliveryCommandFor(host_->deliver, *delivery.user, host_->domain),
                           delivery.mail, host_->timeout, delivery.problem);
    }
  }
  // All start as false, so a user skipped as a repeat stays false, without a problem being
  // reported for it.
  std::vector<bool> delivered(users.size(), false);
  for (std::size_t k = 0; k < deliveries.size(); ++k) {
    delivered[place[k]] = deliveries[k].done;
    if (!deliveries[k].done) {
      say.Problem("not delivered to " + deliveries[k].user->login + ": " + deliveries[k].problem);
    }
  }
  return delivered;
}

void HostStore::Keep(std::vector<Delivery>& deliveries) const {
  for (Delivery& delivery : deliveries) {
    const std::string path =
        keep_directory_ + "/" + protocol::DryRunMailName(keep_order_, delivery.user->login);
    system::NewFile file;
    // One file that cannot be begun leaves its delivery undone with the reason in it, and the
    // others are still written.
    if (!file.Begin(path, delivery.problem)) continue;
    file.Write(delivery.mail);
    delivery.done = file.Commit(delivery.problem);
  }
}

void HostStore::SayNoFolderFound(const Request& request, std::string_view mailboxes,
                                 Complaints& say) const {
  const std::vector<std::string>& names = FolderNames(request.kind);
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names become "Sent, Sent Messages or Sent Items": " or " comes before the last, and a
    // single name gets no joiner.
    list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  say.Problem("no " + std::string(mailboxes) + " holds a folder named " + list + "; set " +
              std::string(protocol::WordsOf(request.kind).folder_setting) + " =");
}

bool HostStore::OpenHost(const Call& call, std::string_view file, std::string_view kind,
                         HostSettings& settings,
                         const std::function<bool(std::string_view, std::string&)>& parse,
                         Complaints& say) {
  // Only the address is kept, so `settings` must outlive the store's use of it; its fields are
  // filled later, by `parse`.
  host_ = &settings;
  std::string root = call.path;
  for (char& c : root) {
    if (c == '\\') c = '/';
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // Looked up only after backslashes have become "/" and trailing ones are gone; a lone "/" is
  // kept.
  root_ = system::FindWithoutCase(root);
  std::string text, problem;
  const std::string conf = root_ + "/" + std::string(file);
  // The settings say what runs and where mail goes, the secret lets the
  // programs in.
  if (!system::ReadOwnFile(conf, system::FileRule::kSetting, text, problem)) {
    say.Problem("no " + std::string(kind) + " at " + call.path + " (" + problem + ")");
    return false;
  }
  // `parse` has to fill `settings`, since the secret's path and the domain are read from it next.
  if (!parse(text, problem)) {
    say.Problem(conf + ": " + problem);
    return false;
  }
  std::string secret;
  if (!system::ReadOwnFile(FromRoot(settings.secret), system::FileRule::kSecret, secret, problem)) {
    say.Problem(problem);
    return false;
  }
  // The same answer for a wrong domain as for a wrong password.
  if (!SameDosName(settings.domain, call.post_office) ||
      !SecretMatches(secret.substr(0, secret.find('\n')), call.password)) {
    say.Problem("invalid post office name or password");
    return false;
  }
  return true;
}

}  // namespace korvel::tools::mailhost
