// SPDX-License-Identifier: MIT
#include "imap/imap_store.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <unordered_map>

#include "common/text.h"
#include "imap/lmtp.h"
#include "mailhost/host_store.h"
#include "mailhost/passwd_file.h"
#include "mailhost/recipient_index.h"
#include "mailhost/roster.h"
#include "system/command.h"
#include "system/files.h"
#include "system/folder_names.h"
#include "system/memory.h"

namespace korvel::tools::imap {
namespace {

using mailhost::Roster;
using system::FileRule;

// A user's figures for the request, or why they cannot be had.
struct Tally {
  long long messages = 0, bytes = 0, old = 0;
  bool folder = false;  // the age check's folder was found
  std::string problem;
};

class ImapStore : public mailhost::HostStore {
 public:
  const std::string& PostOffice() const override { return settings_.domain; }

  // EXPORT, which korvel runs at the start of every run, writes the
  // recipients' index as the users are given (mailhost/recipient_index.h),
  // so that IMPORT finds a name without listing every user: once a run,
  // and so at most one note a run where it cannot be written.
  bool EachUser(Complaints& say, const std::function<void(const User&)>& each) override {
    LoadUsers(say, true);
    if (unreachable_) return false;
    std::string problem;
    mailhost::IndexFile index;
    bool indexing = writes_index_ && index.Begin(std::string(kIndexFile), Stamp(), problem);
    if (writes_index_ && !indexing) say.Note(std::string(kNoIndex) + problem);
    for (std::size_t i = 0; i < roster_.size(); ++i) {
      User user = roster_.At(i, settings_.domain);
      if (!listed_.Listed(i, user)) continue;
      counting_ = i;
      if (indexing) index.Add(user);
      each(user);
    }
    if (indexing && !index.Commit(problem)) say.Note(std::string(kNoIndex) + problem);
    return true;
  }

  bool Ready(const Request& request, Complaints& say) override {
    std::string problem;
    LoadUsers(say, true);
    if (unreachable_) return false;
    // The administrator's session where it lists the users (Cyrus), else
    // a session as the first of them: a server that cannot be asked makes
    // no listing, rather than one where every user is left out.
    std::string first;
    for (std::size_t i = 0; i < roster_.size() && settings_.users != UserSource::kList; ++i) {
      User user = roster_.At(i, settings_.domain);
      if (!listed_.Listed(i, user)) continue;
      first = user.login;
      break;
    }
    if ((settings_.users == UserSource::kList || !first.empty()) &&
        !server_->Reachable(first, problem)) {
      say.Problem("the server cannot be asked: " + problem);
      return false;
    }
    tallies_.assign(roster_.size(), Tally());
    any_folder_ = false;
    // Where the administrator's one LIST gives every user's sizes, only
    // the users it gave none for are asked alone: a user without a
    // mailbox answers with nothing, one whose mailbox cannot be read
    // does not.
    std::vector<bool> counted;
    if (request.kind == CheckKind::kSize && settings_.users == UserSource::kList) {
      bool offered = false;
      if (!AllSizes(offered, counted, problem)) {
        say.Problem("the mailboxes cannot be counted: " + problem);
        return false;
      }
      if (!offered) counted.clear();
    }
    Scan(counted, [&](Session& session, Tally& tally) {
      std::vector<Folder> folders;
      if (!session.Folders(folders, tally.problem)) return;
      if (request.kind == CheckKind::kSize) {
        for (const Folder& folder : folders) {
          tally.messages = SaturatingSum(tally.messages, folder.messages);
          tally.bytes = SaturatingSum(tally.bytes, folder.size);
        }
        return;
      }
      const Folder* folder = FolderOf(folders, request.kind);
      if (folder == nullptr) return;
      tally.folder = true;
      tally.messages = folder->messages;
      tally.bytes = folder->size;
      OldMessages old;
      if (session.Old(*folder, settings_.age, request.days, false, old, tally.problem)) {
        tally.old = old.count;
      }
    });
    for (const Tally& tally : tallies_) any_folder_ = any_folder_ || tally.folder;
    return true;
  }

  bool Count(const User& user, const Request&, Figures& figures, Complaints& say) override {
    // The user EachUser gives now.
    const Tally& tally = tallies_[counting_];
    if (!tally.problem.empty()) {
      say.Problem("the mailbox of " + user.login + " cannot be read: " + tally.problem);
      return false;
    }
    figures.messages = tally.messages;
    figures.bytes = tally.bytes;
    figures.old = tally.old;
    return true;
  }

  void Counted(const Request& request, Complaints& say) override {
    if (request.kind == CheckKind::kSize || any_folder_ || roster_.size() == 0) return;
    SayNoFolderFound(request, "mailbox", say);
  }

  std::string AddressOf(const User& user) const override { return MailAddress(user); }

  // By the index of this day's EXPORT where it knows the name, else by
  // every user: a delivery's cost then does not grow with the server.
  Found Recipient(std::string_view name, User& user, Complaints& say) override {
    Found indexed = Found::kNone;
    if (mailhost::IndexFile::Find(std::string(kIndexFile), Stamp(), name,
                                  mailhost::PostmasterLogin(settings_), indexed, user) &&
        indexed == Found::kOne) {
      return indexed;
    }
    if (!recipients_) {
      LoadUsers(say, false);
      recipients_.emplace();
      for (std::size_t i = 0; i < roster_.size(); ++i) {
        User one = roster_.At(i, settings_.domain);
        if (listed_.Listed(i, one)) recipients_->push_back(std::move(one));
      }
    }
    std::size_t index = 0;
    Found found = FindRecipient(*recipients_, name, mailhost::PostmasterLogin(settings_), index);
    if (found == Found::kOne) user = (*recipients_)[index];
    return found;
  }

  bool FoldersOf(const User& user, std::vector<FolderFigures>& folders, Complaints&) override {
    if (!settings_.details) return false;
    std::string problem;
    std::unique_ptr<Session> session = server_->As(user.login, problem);
    std::vector<Folder> found;
    if (!session || !session->Folders(found, problem)) return false;
    for (const Folder& folder : found)
      folders.push_back({folder.shown, folder.messages, folder.size});
    return true;
  }

  bool OldOf(const User& user, CheckKind check, long long days, Figures& old,
             Complaints&) override {
    if (!settings_.details) return false;
    std::string problem;
    std::unique_ptr<Session> session = server_->As(user.login, problem);
    std::vector<Folder> folders;
    if (!session || !session->Folders(folders, problem)) return false;
    const Folder* folder = FolderOf(folders, check);
    OldMessages found;
    if (folder == nullptr || !session->Old(*folder, settings_.age, days, true, found, problem)) {
      return false;
    }
    old.old = found.count;
    old.old_bytes = found.bytes;
    old.oldest = found.oldest;
    return true;
  }

  std::string_view Mailer() const override { return "KORVEL IMPORT for IMAP"; }

  // By LMTP where the settings name a server, one session for every
  // delivery of the message; else appended to each INBOX as its user.
  void DeliverOwn(std::vector<Delivery>& deliveries) override {
    if (!settings_.lmtp.empty()) {
      std::vector<LmtpDelivery> lmtp;
      for (const Delivery& delivery : deliveries) {
        lmtp.push_back({delivery.user->login, delivery.mail, false, ""});
      }
      std::string problem;
      const bool whole = DeliverByLmtp(settings_.lmtp, mailhost::PostmasterAddress(settings_), lmtp,
                                       settings_.timeout, problem);
      for (std::size_t i = 0; i < deliveries.size(); ++i) {
        deliveries[i].done = lmtp[i].done;
        deliveries[i].problem = !lmtp[i].problem.empty() ? lmtp[i].problem : !whole ? problem : "";
      }
      return;
    }
    for (Delivery& delivery : deliveries) {
      std::unique_ptr<Session> session = server_->As(delivery.user->login, delivery.problem);
      delivery.done = session && session->Append(delivery.mail, delivery.problem);
    }
  }

  static std::unique_ptr<Store> Over(const StoreSettings& settings,
                                     std::unique_ptr<Server> server) {
    auto store = std::make_unique<ImapStore>();
    store->settings_ = settings;
    store->Adopt(store->settings_, ".");
    store->server_ = std::move(server);
    return store;
  }

  static std::unique_ptr<Store> Open(const Call& call, Complaints& say) {
    auto store = std::make_unique<ImapStore>();
    StoreSettings& settings = store->settings_;
    auto parse = [&](std::string_view text, std::string& problem) {
      return ParseStoreSettings(text, settings, problem);
    };
    if (!store->OpenHost(call, kStoreSettingsFile, "IMAP store", settings, parse, say)) {
      return nullptr;
    }
    // The administrator's password is a secret as the store's own is.
    std::string password, problem;
    if (!system::ReadOwnFile(store->FromRoot(settings.password), FileRule::kSecret, password,
                             problem)) {
      say.Problem(problem);
      return nullptr;
    }
    password = std::string(Trim(password.substr(0, password.find('\n'))));
    store->writes_index_ = call.program == Program::kExport;
    if (!settings.ca.empty()) settings.ca = store->FromRoot(settings.ca);
    store->server_ = ServerOver(settings, password);
    return store;
  }

 private:
  // The users, from the source the settings name, their full names from
  // the passwd-file; the lines left out are said when `each` is set
  // (CHKSTAT, EXPORT), not when IMPORT only looks up a few names.
  void LoadUsers(Complaints& say, bool each) {
    if (loaded_) return;
    loaded_ = true;
    std::string problem;
    roster_ = Roster();
    bool read = false;
    switch (settings_.users) {
      case UserSource::kList:
        read = server_->ListUsers(
            [&](std::string_view login) { roster_.Take(login, settings_.domain); }, problem);
        break;
      case UserSource::kPasswd:
        read = PasswdLogins(FromRoot(settings_.users_file), problem);
        break;
      case UserSource::kCommand:
        read = CommandLogins(problem);
        break;
    }
    // The administrator's LIST of the users' hierarchy shows a server's
    // every user; nothing there is a login that is no administrator's.
    if (read && settings_.users == UserSource::kList && roster_.size() == 0) {
      read = false;
      problem = "the administrator's LIST shows no user's mailbox (user/...): is " +
                settings_.admin + " an administrator of the server?";
    }
    if (!read || roster_.too_large()) {
      say.Problem("the users cannot be had: " +
                  (read ? std::string("more than the store can hold") : problem));
      roster_ = Roster();
      unreachable_ = true;
      return;
    }
    roster_.DropGivenTwice(settings_.domain);
    const std::string names = !settings_.names.empty()                 ? settings_.names
                              : settings_.users == UserSource::kPasswd ? settings_.users_file
                                                                       : "";
    if (!names.empty() &&
        !mailhost::PasswdFullNames(roster_, FromRoot(names), settings_.domain, problem)) {
      say.Problem("the users' names cannot be read: " + problem);
      roster_ = Roster();
      unreachable_ = true;
      return;
    }
    std::vector<std::string> problems;
    roster_.Settle(listed_, settings_.domain, problems);
    system::GiveBackFreedMemory();
    if (!each) return;
    for (const std::string& line : problems) say.Problem("the users: " + line);
  }

  bool PasswdLogins(const std::string& path, std::string& problem) {
    system::Descriptor file;
    if (!system::OpenOwnFile(path, FileRule::kSetting, file, problem)) return false;
    return system::ReadLinesOf(
        file.fd(), path,
        [&](std::string_view line, std::size_t number) {
          User entry;
          std::string why;
          if (mailhost::ReadPasswdLine(line, number, settings_.domain, entry, why) ==
              mailhost::LineIs::kUser) {
            roster_.Take(entry.login, settings_.domain);
          }
        },
        problem);
  }

  // One login a line of the command's output, blanks around it dropped.
  bool CommandLogins(std::string& problem) {
    system::CommandResult result = system::RunCommand(
        settings_.users_command, "", settings_.timeout, [&](std::string_view line) {
          std::string_view login = Trim(line);
          if (!login.empty()) roster_.Take(login, settings_.domain);
        });
    problem = system::CommandProblem(settings_.users_command, result, settings_.timeout);
    return problem.empty();
  }

  // Every user's sizes from the administrator's one LIST, where the
  // server gives them so; `offered` false where it does not.
  bool AllSizes(bool& offered, std::vector<bool>& counted, std::string& problem) {
    counted.assign(roster_.size(), false);
    std::unordered_map<std::string, std::uint32_t> by_login;
    for (std::size_t i = 0; i < roster_.size(); ++i) {
      if (!roster_.dropped(i)) {
        by_login.emplace(roster_.Login(i, settings_.domain), static_cast<std::uint32_t>(i));
      }
    }
    return server_->AllFolders(
        [&](std::string_view login, long long messages, long long size) {
          auto found = by_login.find(std::string(login));
          if (found == by_login.end()) return;
          counted[found->second] = true;
          Tally& tally = tallies_[found->second];
          tally.messages = SaturatingSum(tally.messages, messages);
          tally.bytes = SaturatingSum(tally.bytes, size);
        },
        offered, problem);
  }

  // `ask` of every listed user not `counted` already, each in a session
  // as that user, in `connections` sessions at once; what fails is that
  // user's problem.
  void Scan(const std::vector<bool>& counted, const std::function<void(Session&, Tally&)>& ask) {
    std::vector<std::size_t> users;
    for (std::size_t i = 0; i < roster_.size(); ++i) {
      User user = roster_.At(i, settings_.domain);
      if (listed_.Listed(i, user) && (counted.empty() || !counted[i])) users.push_back(i);
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t k = next++; k < users.size(); k = next++) {
        Tally& tally = tallies_[users[k]];
        try {
          std::unique_ptr<Session> session =
              server_->As(roster_.Login(users[k], settings_.domain), tally.problem);
          if (session) ask(*session, tally);
        } catch (const std::exception& error) {
          tally.problem = std::string("stopped: ") + error.what();
        }
      }
    };
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(settings_.connections), users.size());
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < count; ++i) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
  }

  // The folder an age check is of: the one SPECIAL-USE marks so, else the
  // first of the settings' names the mailbox holds, as its user reads it
  // and without regard to case.
  const Folder* FolderOf(const std::vector<Folder>& folders, CheckKind check) const {
    for (const Folder& folder : folders) {
      if (check == CheckKind::kMessageLog ? folder.sent : folder.trash) return &folder;
    }
    for (const std::string& name : FolderNames(check)) {
      const std::string wanted = system::SmallLetters(name);
      for (const Folder& folder : folders) {
        if (system::SmallLetters(folder.shown) == wanted) return &folder;
      }
    }
    return nullptr;
  }

  // In the working directory, where a service may write, as the pace's
  // ledger; of the server, its administrator, the users' source, the
  // domain and the day: an EXPORT of another day is read again.
  static constexpr std::string_view kIndexFile = "korvel-imap.recipients";
  static constexpr std::string_view kNoIndex =
      "no recipients' index written (IMPORT lists every user): ";
  std::string Stamp() const {
    const long long day = std::chrono::duration_cast<std::chrono::hours>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count() /
                          24;
    std::string stamp = "imap " + settings_.server + " " + settings_.admin + " " +
                        settings_.domain + " day " + std::to_string(day) + " users ";
    switch (settings_.users) {
      case UserSource::kList:
        stamp += "list";
        break;
      case UserSource::kPasswd: {
        system::FileIdentity file;
        stamp += "passwd ";
        stamp += system::IdentityOf(FromRoot(settings_.users_file), file)
                     ? mailhost::IndexStamp({file.device, file.inode, file.size, file.modified,
                                             file.modified_ns, file.changed, file.changed_ns},
                                            settings_.domain)
                     : "unknown";
        break;
      }
      case UserSource::kCommand:
        stamp += "command";
        for (const std::string& word : settings_.users_command) stamp += " " + word;
        break;
    }
    if (!settings_.names.empty()) {
      system::FileIdentity file;
      if (system::IdentityOf(FromRoot(settings_.names), file)) {
        stamp +=
            " names " + mailhost::IndexStamp({file.device, file.inode, file.size, file.modified,
                                              file.modified_ns, file.changed, file.changed_ns},
                                             settings_.domain);
      }
    }
    return stamp;
  }

  StoreSettings settings_;
  std::unique_ptr<Server> server_;
  bool writes_index_ = false;
  bool loaded_ = false, unreachable_ = false, any_folder_ = false;
  Roster roster_;
  ListedNames listed_;
  std::optional<std::vector<User>> recipients_;  // IMPORT's, held whole
  std::vector<Tally> tallies_;                   // by the roster's order
  std::size_t counting_ = 0;                     // the user EachUser gives now
};

}  // namespace

const StoreKind kImapStore = {Channel::kStandardError, false, &ImapStore::Open, "korvel-imap(8)",
                              "korvel-imap-test",      true};

std::unique_ptr<Store> ImapStoreOver(const StoreSettings& settings,
                                     std::unique_ptr<Server> server) {
  return ImapStore::Over(settings, std::move(server));
}

}  // namespace korvel::tools::imap
