#include "doveadm/doveadm_store.h"

#include <ctime>
#include <optional>
#include <set>
#include <unordered_map>

#include "common/mail_text.h"
#include "common/text.h"
#include "doveadm/doveadm.h"
#include "doveadm/settings.h"
#include "mailhost/delivery_command.h"
#include "mailhost/files.h"
#include "mailhost/host_store.h"
#include "mailhost/mail_message.h"
#include "mailhost/passwd_file.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace korvel::tools::doveadm {
namespace {

using mailhost::FileRule;
using mailhost::ReadOwnFile;

class DoveadmStore : public mailhost::HostStore {
 public:
  const std::string& PostOffice() const override { return settings_.domain; }

  bool EachUser(Complaints& say, const std::function<void(const User&)>& each) override {
    for (const User& user : LoadUsers(say, true)) each(user);
    return !unreachable_;
  }

  // The users; the userdb's lines left out are said when `each` is set
  // (CHKSTAT, EXPORT), not when IMPORT only looks up a few names, as the
  // Maildir store's IMPORT reads only its recipients' lines.
  const std::vector<User>& LoadUsers(Complaints& say, bool each) {
    if (users_) return *users_;
    users_.emplace();
    std::string problem;
    std::set<std::string> seen;
    std::vector<std::string> problems;
    bool answered = Attempts(
        say,
        [&] {
          users_->clear();
          seen.clear();
          problems.clear();
          return doveadm_->Users(
              [&](std::string_view login) {
                User user;
                user.login = login;
                std::size_t at = user.login.find('@');
                user.name = user.login.substr(0, at);
                if (at != std::string::npos &&
                    !SameDosName(user.login.substr(at + 1), settings_.domain)) {
                  return;  // another domain's
                }
                if (std::string why = LoginProblem(user.login, user.name); !why.empty()) {
                  problems.push_back(why);
                  return;
                }
                if (!seen.insert(DosUpper(user.name)).second) {
                  problems.push_back(user.login + " is given twice; left out");
                  return;
                }
                users_->push_back(std::move(user));
              },
              problem);
        },
        problem);
    if (!answered) {
      say.Problem("the users cannot be had: " + problem);
      users_->clear();
      unreachable_ = true;
      return *users_;
    }
    if (!FullNames(say)) {
      users_->clear();
      unreachable_ = true;
      return *users_;
    }
    AssignListedNames(*users_, &problems);
    if (each) {
      for (const std::string& line : problems) say.Problem("the userdb: " + line);
    }
    return *users_;
  }

  // Each mailbox's figures, asked once for every user: a few doveadm
  // commands whatever the number of users.
  bool Ready(const Request& request, Complaints& say) override {
    LoadUsers(say, true);
    if (unreachable_) return false;
    std::string problem;
    bool answered = Attempts(
        say,
        [&] {
          figures_.clear();
          any_mailbox_ = any_folder_ = false;
          return CountAll(request, problem);
        },
        problem);
    if (!answered) say.Problem("the mailboxes cannot be counted: " + problem);
    return answered;
  }

  // Every user's figures for `request`, in a few doveadm questions.
  bool CountAll(const Request& request, std::string& problem) {
    const std::vector<std::string> all = {"*"};
    const std::vector<std::string>& names = request.sizes ? all : NamesOf(request.folder);
    // The folder of a user that the age figures are of: the first of the
    // names it holds.
    std::unordered_map<std::string, std::size_t> chosen;
    bool answered = doveadm_->Status(
        "", names,
        [&](const MailboxRow& row) {
          any_mailbox_ = true;
          Figures& figures = figures_[std::string(row.login)];
          if (request.sizes) {
            figures.messages = SaturatingSum(figures.messages, row.messages);
            figures.bytes = SaturatingSum(figures.bytes, row.vsize);
            return;
          }
          std::size_t rank = Rank(names, row.mailbox);
          auto [at, fresh] = chosen.emplace(std::string(row.login), rank);
          if (!fresh && at->second <= rank) return;
          at->second = rank;
          any_folder_ = true;
          figures.messages = row.messages;
          figures.bytes = row.vsize;
        },
        problem);
    if (answered && !request.sizes) {
      answered = doveadm_->Old(
          "", names, request.days, settings_.by_saved_date,
          [&](const MessageRow& row) {
            auto at = chosen.find(std::string(row.login));
            if (at == chosen.end() || Rank(names, row.mailbox) != at->second) {
              return;
            }
            ++figures_[std::string(row.login)].old;
          },
          problem);
    }
    return answered;
  }

  bool Count(const User& user, const Request&, Figures& figures, Complaints&) override {
    auto found = figures_.find(user.login);
    if (found != figures_.end()) figures = found->second;
    return true;
  }

  void Counted(const Request& request, Complaints& say) override {
    if (request.sizes || !any_mailbox_ || any_folder_) return;
    const std::vector<std::string>& names = NamesOf(request.folder);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
      list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    say.Problem("no mailbox holds a folder named " + list + "; set " +
                (request.folder == Folder::kTrash ? "trash" : "sent") + " =");
  }

  std::string AddressOf(const User& user) const override {
    return user.login.find('@') == std::string::npos ? user.name + "@" + settings_.domain
                                                     : user.login;
  }

  Found Recipient(std::string_view name, User& user, Complaints& say) override {
    const std::vector<User>& users = LoadUsers(say, false);
    std::size_t index = 0;
    Found found = FindRecipient(users, name, mailhost::PostmasterLogin(settings_), index);
    if (found == Found::kOne) user = users[index];
    return found;
  }

  std::vector<bool> Deliver(const Message& message, const std::vector<User>& users,
                            Complaints& say) override {
    mailhost::Mail mail =
        mailhost::MailOf(message, mailhost::PostmasterAddress(settings_), settings_.domain);
    mail.mailer = "KORVEL IMPORT for Dovecot";
    std::set<std::string> chosen;
    std::vector<bool> delivered(users.size(), false);
    std::vector<Doveadm::Saving> savings;
    std::vector<std::size_t> saved;  // the user of each saving
    for (std::size_t i = 0; i < users.size(); ++i) {
      const User& user = users[i];
      // A mailbox holds a message once: a user named twice gets one copy.
      if (!chosen.insert(DosUpper(user.name)).second) continue;
      mail.to = {user.full_name, AddressOf(user)};
      std::string composed = ComposeMail(mail), problem;
      if (settings_.deliver.empty()) {
        savings.push_back({user.login, std::move(composed), -1, ""});
        saved.push_back(i);
        continue;
      }
      if (mailhost::DeliverByCommand(
              mailhost::DeliveryCommandFor(settings_.deliver, user, settings_.domain), composed,
              settings_.timeout, problem)) {
        delivered[i] = true;
      } else {
        say.Problem("not delivered to " + user.login + ": " + problem);
      }
    }
    // Every save of the message at once: one request over HTTP.
    if (!savings.empty()) doveadm_->Save(savings);
    for (std::size_t k = 0; k < savings.size(); ++k) {
      const Doveadm::Saving& saving = savings[k];
      if (saving.status == 0) {
        delivered[saved[k]] = true;
        continue;
      }
      std::string problem = saving.problem;
      if (std::string_view words = ExitWords(saving.status); !words.empty()) {
        problem += ": " + std::string(words);
      }
      say.Problem("not delivered to " + saving.login + ": " + problem);
    }
    return delivered;
  }

  bool FoldersOf(const User& user, std::vector<FolderFigures>& folders, Complaints&) override {
    if (!settings_.details) return false;
    std::string problem;
    std::vector<FolderFigures> found;
    bool answered = doveadm_->Status(
        user.login, {"*"},
        [&](const MailboxRow& row) {
          found.push_back({std::string(row.mailbox), row.messages, row.vsize});
        },
        problem);
    if (!answered) return false;
    // INBOX first, the rest by name, as a mail client lists them.
    std::stable_sort(
        found.begin(), found.end(), [](const FolderFigures& a, const FolderFigures& b) {
          return (a.name == "INBOX") != (b.name == "INBOX") ? a.name == "INBOX" : a.name < b.name;
        });
    folders = std::move(found);
    return true;
  }

  bool OldOf(const User& user, Folder folder, long long days, Figures& old, Complaints&) override {
    if (!settings_.details) return false;
    const std::vector<std::string>& names = NamesOf(folder);
    std::string problem, mailbox;
    std::size_t best = names.size();
    bool answered = doveadm_->Status(
        user.login, names,
        [&](const MailboxRow& row) {
          std::size_t rank = Rank(names, row.mailbox);
          if (rank < best) best = rank, mailbox = row.mailbox;
        },
        problem);
    if (!answered || mailbox.empty()) return false;
    return doveadm_->Old(
        user.login, {mailbox}, days, settings_.by_saved_date,
        [&](const MessageRow& row) {
          ++old.old;
          old.old_bytes = SaturatingSum(old.old_bytes, row.vsize);
          if (row.date > 0 && (old.oldest == 0 || row.date < old.oldest)) {
            old.oldest = row.date;
          }
        },
        problem);
  }

  static std::unique_ptr<Store> Open(const Call& call, Complaints& say) {
    auto store = std::make_unique<DoveadmStore>();
    StoreSettings& settings = store->settings_;
    auto parse = [&](std::string_view text, std::string& problem) {
      return ParseStoreSettings(text, settings, problem);
    };
    if (!store->OpenHost(call, kStoreSettingsFile, "doveadm store", settings, parse, say)) {
      return nullptr;
    }
    std::string problem;
    if (settings.api.empty()) {
      store->doveadm_ = DoveadmCommand(settings.doveadm, settings.timeout);
      return store;
    }
    // The API key is a secret as the store's own is: its owner's alone.
    std::string key;
    if (!ReadOwnFile(store->FromRoot(settings.api_key), FileRule::kSecret, key, problem)) {
      say.Problem(problem);
      return nullptr;
    }
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    store->doveadm_ = DoveadmApi(settings.api, key, settings.timeout);
    return store;
  }

 private:
  const std::vector<std::string>& NamesOf(Folder folder) const {
    return folder == Folder::kTrash ? settings_.trash : settings_.sent;
  }

  // `ask`, asked again (each time from the start) when doveadm gave no
  // answer in its time, at most kAttempts times; each retry said.
  template <class Ask>
  bool Attempts(Complaints& say, Ask&& ask, const std::string& problem) {
    for (int attempt = 1;; ++attempt) {
      if (ask()) return true;
      if (!doveadm_->timed_out() || attempt == kAttempts) return false;
      say.Note(problem + "; asked again");
    }
  }

  // Where `mailbox` stands among `names` (as Dovecot compares folder
  // names: INBOX without regard to case, the rest exactly); names.size()
  // for none.
  static std::size_t Rank(const std::vector<std::string>& names, std::string_view mailbox) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == mailbox ||
          (SameDosName(names[i], "INBOX") && SameDosName(mailbox, "INBOX"))) {
        return i;
      }
    }
    return names.size();
  }

  // The users' full names, from the userdb field or the passwd-file the
  // settings name; none where they name neither.
  bool FullNames(Complaints& say) {
    std::string problem;
    if (!settings_.name_field.empty()) {
      std::vector<std::string> logins;
      for (const User& user : *users_) logins.push_back(user.login);
      std::size_t next = 0;
      bool answered = doveadm_->UserField(
          logins, settings_.name_field,
          [&](std::string_view, std::string_view value) {
            std::string name(Trim(value));
            (*users_)[next++].full_name = IsUtf8(name) ? name : "";
          },
          problem);
      if (!answered) say.Problem("the users' names cannot be had: " + problem);
      return answered;
    }
    if (settings_.passwd.empty()) return true;
    std::string text, path = FromRoot(settings_.passwd);
    if (!ReadOwnFile(path, FileRule::kSetting, text, problem)) {
      say.Problem("the users' names cannot be read: " + problem);
      return false;
    }
    std::vector<std::string> ignored;
    std::unordered_map<std::string, std::string> names;
    for (User& entry : mailhost::ParsePasswdFile(text, settings_.domain, ignored)) {
      names.emplace(DosUpper(entry.login), std::move(entry.full_name));
    }
    for (User& user : *users_) {
      auto found = names.find(DosUpper(user.login));
      if (found != names.end()) user.full_name = found->second;
    }
    return true;
  }

  StoreSettings settings_;
  std::unique_ptr<Doveadm> doveadm_;
  std::optional<std::vector<User>> users_;
  bool unreachable_ = false;
  std::unordered_map<std::string, Figures> figures_;  // by login
  bool any_mailbox_ = false, any_folder_ = false;
};

}  // namespace

const StoreKind kDoveadmStore = {Channel::kStandardError, false, &DoveadmStore::Open,
                                 "korvel-doveadm(8)"};

}  // namespace korvel::tools::doveadm
