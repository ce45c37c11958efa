// SPDX-License-Identifier: MIT
#include "maildir/maildir_store.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <optional>

#include "common/text.h"
#include "maildir/delivery.h"
#include "maildir/disk.h"
#include "maildir/mail_location.h"
#include "maildir/settings.h"
#include "maildir/walk.h"
#include "mailhost/host_store.h"
#include "mailhost/mail_text.h"
#include "mailhost/passwd_file.h"
#include "mailhost/recipient_index.h"
#include "platform/dos_names.h"
#include "system/files.h"

namespace korvel::tools::maildir {
namespace {

using mailhost::FindRecipientIn;
using mailhost::ParsePasswdFile;
using mailhost::PostmasterLogin;
using system::FileRule;
using system::ReadOwnFile;

class MaildirStore : public mailhost::HostStore {
 public:
  const std::string& PostOffice() const override { return settings_.domain; }

  // The user directory is read again for every listing, never held: a
  // listing of any size costs a few dozen bytes a user (EachPasswdUser).
  // Where the index is missing or of another directory, EXPORT (which
  // korvel runs first in every run) writes the users into a new one as
  // they are given (recipient_index.h): once a run, and so at most one note
  // a run where the root cannot take it.
  bool EachUser(Complaints& say, const std::function<void(const User&)>& each) override {
    std::string failure, problem;
    mailhost::ReadLines read = [&](const auto& line, std::string& why) {
      return Unchanged(why) && system::ReadLinesOf(users_.fd(), users_path_, line, why) &&
             Unchanged(why);
    };
    const std::string index_path(kIndexFile), stamp = Stamp();
    mailhost::IndexFile index;
    bool indexing = writes_index_ && !mailhost::IndexFile::Current(index_path, stamp);
    if (indexing && !index.Begin(index_path, stamp, problem)) {
      say.Note(std::string(kNoIndex) + problem);
      indexing = false;
    }
    bool whole = mailhost::EachPasswdUser(
        read, settings_.domain,
        [&](const std::string& line) { say.Problem(users_path_ + ": " + line); },
        [&](const User& user) {
          if (indexing) index.Add(user);
          each(user);
        },
        failure);
    if (!whole) say.Problem("the user directory cannot be read: " + failure);
    if (whole && indexing && !index.Commit(problem)) say.Note(std::string(kNoIndex) + problem);
    return whole;
  }

  bool Count(const User& user, const Request& request, Figures& figures, Complaints& say) override {
    MailLocation mail = LocateMail(settings_, root_, user);
    // One walk for all users whose mail lies below the same directory.
    if (!walk_ || mail.boundary != boundary_) {
      boundary_ = mail.boundary;
      walk_.emplace(boundary_);
    }
    std::string problem;
    std::vector<std::string> problems, notes;
    bool sound = true;
    // The sizes' walk reads the Maildir anyway and checks its parts as it
    // goes; an age request reads one folder alone, and checks them first.
    const bool sizes = request.kind == CheckKind::kSize;
    switch (walk_->Check(mail.maildir, problem,
                         sizes ? MaildirWalk::Parts::kInTheWalk : MaildirWalk::Parts::kNow)) {
      case MaildirWalk::State::kAbsent:
        break;
      case MaildirWalk::State::kBroken:
        problems.push_back(problem);
        sound = false;
        break;
      case MaildirWalk::State::kSound:
        any_maildir_ = true;
        if (sizes) {
          sound = walk_->CountAll(settings_.fs_layout, figures, problems, notes);
        } else {
          bool found = false;
          std::string folder =
              walk_->FindFolder(FolderNames(request.kind), settings_.fs_layout, found);
          any_folder_ = any_folder_ || found;
          // One moment for every mailbox of the listing.
          if (!old_before_) {
            old_before_ = std::time(nullptr) - static_cast<std::time_t>(request.days) * 86400;
          }
          if (found) sound = walk_->Count(folder, &*old_before_, figures, problems, notes);
        }
    }
    for (const std::string& line : notes) say.Note(line);
    for (const std::string& line : problems) say.Problem(line);
    return sound;
  }

  // A folder that no Maildir holds is more likely a name the settings miss
  // than a store where nobody keeps one.
  void Counted(const Request& request, Complaints& say) override {
    if (request.kind == CheckKind::kSize || !any_maildir_ || any_folder_) return;
    SayNoFolderFound(request, "Maildir", say);
  }

  std::string AddressOf(const User& user) const override {
    return user.name + "@" + settings_.domain;
  }

  // By the index while it is the directory's, else by reading the
  // directory: a delivery's cost then does not grow with the store.
  Found Recipient(std::string_view name, User& user, Complaints& say) override {
    Found found = Found::kNone;
    if (mailhost::IndexFile::Find(std::string(kIndexFile), Stamp(), name,
                                  PostmasterLogin(settings_), found, user)) {
      return found;
    }
    if (!directory_) {
      directory_.emplace();
      std::string problem;
      if (!system::ReadAllOf(users_.fd(), users_path_, *directory_, problem)) {
        say.Problem("the user directory cannot be read: " + problem);
      }
    }
    return FindRecipientIn(*directory_, settings_.domain, name, PostmasterLogin(settings_), user);
  }

  std::string_view Mailer() const override { return "KORVEL IMPORT for Maildir"; }

  // Written into the user's Maildir as a mail server does.
  void DeliverOwn(std::vector<Delivery>& deliveries) override {
    for (Delivery& delivery : deliveries) {
      MailLocation where = LocateMail(settings_, root_, *delivery.user);
      delivery.done = DeliverIntoMaildir(where.boundary, where.maildir, delivery.mail,
                                         OwnerOf(*delivery.user), delivery.problem);
    }
  }

  bool FoldersOf(const User& user, std::vector<FolderFigures>& folders, Complaints&) override {
    std::optional<MaildirWalk> walk;
    if (!settings_.details || !Walk(user, walk)) return false;
    std::vector<std::string> problems, notes;
    for (const std::string& folder : walk->Folders(settings_.fs_layout, notes)) {
      Figures figures;
      if (!walk->Count(folder, nullptr, figures, problems, notes)) return false;
      folders.push_back(
          {ShownFolder(folder, settings_.fs_layout), figures.messages, figures.bytes});
    }
    return true;
  }

  bool OldOf(const User& user, CheckKind check, long long days, Figures& old,
             Complaints&) override {
    std::optional<MaildirWalk> walk;
    if (!settings_.details || !Walk(user, walk)) return false;
    bool found = false;
    std::string path = walk->FindFolder(FolderNames(check), settings_.fs_layout, found);
    std::vector<std::string> problems, notes;
    std::time_t old_before = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    return found && walk->Count(path, &old_before, old, problems, notes);
  }

  static std::unique_ptr<Store> Open(const Call& call, Complaints& say) {
    auto store = std::make_unique<MaildirStore>();
    StoreSettings& settings = store->settings_;
    auto parse = [&](std::string_view text, std::string& problem) {
      return ParseStoreSettings(text, settings, problem);
    };
    if (!store->OpenHost(call, kStoreSettingsFile, "Maildir store", settings, parse, say)) {
      return nullptr;
    }
    store->writes_index_ = call.program == Program::kExport;
    std::string problem;
    store->users_path_ = store->FromRoot(settings.users);
    if (!system::OpenOwnFile(store->users_path_, FileRule::kSetting, store->users_, problem) ||
        fstat(store->users_.fd(), &store->users_stat_) != 0) {
      say.Problem("the user directory cannot be read: " +
                  (problem.empty() ? system::Reason(store->users_path_, errno) : problem));
      return nullptr;
    }
    return store;
  }

 private:
  // A walk of `user`'s Maildir, checked sound.
  bool Walk(const User& user, std::optional<MaildirWalk>& walk) const {
    MailLocation mail = LocateMail(settings_, root_, user);
    walk.emplace(mail.boundary);
    std::string problem;
    return walk->Check(mail.maildir, problem) == MaildirWalk::State::kSound;
  }

  // Who a delivery made as root belongs to: the user's uid and gid where
  // the passwd-file gives them, else the root's owner.
  Owner OwnerOf(const User& user) const {
    if (user.uid >= 0) return {user.uid, user.gid};
    struct stat info;
    if (stat(root_.c_str(), &info) != 0) return {};
    return {static_cast<long long>(info.st_uid), static_cast<long long>(info.st_gid)};
  }

  // In the working directory, where a service may write, as the pace's
  // ledger: the store's directory need not be writable.
  static constexpr std::string_view kIndexFile = "korvel-maildir.recipients";
  static constexpr std::string_view kNoIndex =
      "no recipients' index written (IMPORT reads the whole user directory): ";

  std::string Stamp() const {
    const struct stat& info = users_stat_;
    return mailhost::IndexStamp({info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                                 info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec},
                                settings_.domain);
  }

  // Whether the user directory is still as it was opened: a file changed
  // in place between two readings would give other users.
  bool Unchanged(std::string& problem) const {
    struct stat now;
    if (fstat(users_.fd(), &now) != 0) {
      problem = system::Reason(users_path_, errno);
      return false;
    }
    if (now.st_size != users_stat_.st_size || now.st_mtim.tv_sec != users_stat_.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != users_stat_.st_mtim.tv_nsec ||
        now.st_ctim.tv_sec != users_stat_.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != users_stat_.st_ctim.tv_nsec) {
      problem = users_path_ + ": changed while it was read; run again";
      return false;
    }
    return true;
  }

  StoreSettings settings_;
  std::string users_path_;
  system::Descriptor users_;  // the user directory, checked as the settings are
  struct stat users_stat_ {};
  std::optional<std::string> directory_;  // its text, for IMPORT's lookups
  bool writes_index_ = false;
  // The walk of the last boundary counted, and what the counts so far found.
  std::optional<MaildirWalk> walk_;
  std::string boundary_;
  bool any_maildir_ = false, any_folder_ = false;
  std::optional<std::time_t> old_before_;
};

}  // namespace

const StoreKind kMaildirStore = {Channel::kStandardError, false,
                                 &MaildirStore::Open,     "korvel-maildir(8)",
                                 "korvel-maildir-test",   true};

}  // namespace korvel::tools::maildir
