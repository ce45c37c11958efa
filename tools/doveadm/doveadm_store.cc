// SPDX-License-Identifier: MIT
#include "doveadm/doveadm_store.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "common/text.h"
#include "doveadm/doveadm.h"
#include "doveadm/settings.h"
#include "mailhost/host_store.h"
#include "mailhost/mail_text.h"
#include "mailhost/passwd_file.h"
#include "mailhost/roster.h"
#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "system/files.h"
#include "system/memory.h"

namespace korvel::tools::doveadm {
namespace {

using mailhost::Roster;
using system::FileRule;
using system::ReadOwnFile;

class DoveadmStore : public mailhost::HostStore {
 public:
  const std::string& PostOffice() const override { return settings_.domain; }

  bool EachUser(Complaints& say, const std::function<void(const User&)>& each) override {
    LoadUsers(say, true);
    if (unreachable_) return false;
    for (std::size_t i = 0; i < roster_.size(); ++i) {
      User user = roster_.At(i, settings_.domain);
      if (!listed_.Listed(i, user)) continue;
      counting_ = i;
      each(user);
    }
    return true;
  }

  // The users; the userdb's lines left out are said when `each` is set
  // (CHKSTAT, EXPORT), not when IMPORT only looks up a few names, as the
  // Maildir store's IMPORT reads only its recipients' lines.
  void LoadUsers(Complaints& say, bool each) {
    if (loaded_) return;
    loaded_ = true;
    std::string problem;
    std::vector<std::string> problems;
    bool answered = Attempts(
        say,
        [&] {
          roster_ = Roster();
          return doveadm_->Users(
              [&](std::string_view login) { roster_.Take(login, settings_.domain); }, problem);
        },
        problem);
    if (!answered || roster_.too_large()) {
      say.Problem("the users cannot be had: " +
                  (answered ? std::string("more than the store can hold") : problem));
      roster_ = Roster();
      unreachable_ = true;
      return;
    }
    roster_.DropGivenTwice(settings_.domain);
    if (!FullNames(say)) {
      roster_ = Roster();
      unreachable_ = true;
      return;
    }
    roster_.Settle(listed_, settings_.domain, problems);
    system::GiveBackFreedMemory();
    if (!each) return;
    for (const std::string& line : problems) say.Problem("the userdb: " + line);
  }

  // Each mailbox's figures, asked once for every user: a few doveadm
  // commands whatever the number of users.
  bool Ready(const Request& request, Complaints& say) override {
    LoadUsers(say, true);
    if (unreachable_) return false;
    // The users by login, for the rows doveadm gives in its own order (a
    // cluster's backends answer as they come); a login given twice is its
    // first user's.
    by_login_.clear();
    for (std::size_t i = 0; i < roster_.size(); ++i) {
      if (!roster_.dropped(i)) by_login_.push_back(static_cast<std::uint32_t>(i));
    }
    std::sort(by_login_.begin(), by_login_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return LoginLess(a, b); });
    std::string problem;
    bool answered = Attempts(
        say,
        [&] {
          tallies_.assign(roster_.size(), Tally());
          unreadable_.clear();
          any_mailbox_ = any_folder_ = false;
          return CountAll(request, problem) && ProbeSilent(problem);
        },
        problem);
    if (!answered) say.Problem("the mailboxes cannot be counted: " + problem);
    return answered;
  }

  // A login as the roster holds it: without the store's domain where it
  // ends in that byte for byte, and whether it did; users compare so.
  using LoginKey = std::pair<std::string_view, bool>;
  LoginKey KeyOf(std::uint32_t user) const {
    return {roster_.Stored(user), roster_.own_domain(user)};
  }
  LoginKey KeyOf(std::string_view login) const {
    std::size_t at = login.find('@');
    bool own = at != std::string_view::npos && login.substr(at + 1) == settings_.domain;
    return {own ? login.substr(0, at) : login, own};
  }
  bool LoginLess(std::uint32_t a, std::uint32_t b) const { return KeyOf(a) < KeyOf(b); }

  // The user whose login doveadm gives, or -1 for one that is not listed.
  long long UserOf(std::string_view login) const {
    const LoginKey wanted = KeyOf(login);
    auto it = std::lower_bound(
        by_login_.begin(), by_login_.end(), wanted,
        [&](std::uint32_t user, const LoginKey& key) { return KeyOf(user) < key; });
    if (it == by_login_.end() || KeyOf(*it) != wanted) return -1;
    return static_cast<long long>(*it);
  }

  // Every user's figures for `request`, in a few doveadm questions. A
  // user given twice is counted once: each folder once, each old message
  // once, however often doveadm answers for them.
  bool CountAll(const Request& request, std::string& problem) {
    const std::vector<std::string> all = {"*"};
    const bool sizes = request.kind == CheckKind::kSize;
    const std::vector<std::string>& names = sizes ? all : FolderNames(request.kind);
    // The folder of a user that the age figures are of: the first of the
    // names it holds (names.size() while none).
    const auto none = static_cast<std::uint8_t>(std::min<std::size_t>(names.size(), 255));
    std::vector<std::uint8_t> chosen(sizes ? 0 : roster_.size(), none);
    auto rank_of = [&](std::string_view mailbox) {
      return static_cast<std::uint8_t>(std::min<std::size_t>(Rank(names, mailbox), 255));
    };
    // The INBOX is asked beside the age check's folders: a user who holds
    // none of them answers for it, so that silence means something.
    std::vector<std::string> asked = names;
    if (!sizes && Rank(names, "INBOX") == names.size()) asked.push_back("INBOX");
    std::set<std::pair<std::uint32_t, std::string>> twin_seen;
    auto first_time = [&](std::uint32_t user, std::string key) {
      return !roster_.twin(user) || twin_seen.emplace(user, std::move(key)).second;
    };
    const Failures failures = Failed();
    bool answered = doveadm_->Status(
        "", asked,
        [&](const MailboxRow& row) {
          any_mailbox_ = true;
          long long found = UserOf(row.login);
          if (found < 0) return;
          const auto user = static_cast<std::uint32_t>(found);
          Tally& tally = tallies_[user];
          tally.answered = true;
          if (!first_time(user, "s" + std::string(row.mailbox))) return;
          if (sizes) {
            tally.messages = SaturatingSum(tally.messages, row.messages);
            tally.bytes = SaturatingSum(tally.bytes, row.vsize);
            return;
          }
          std::uint8_t rank = rank_of(row.mailbox);
          std::uint8_t& best = chosen[user];
          if (rank >= none || (best != none && best <= rank)) return;
          best = rank;
          any_folder_ = true;
          tally.messages = row.messages;
          tally.bytes = row.vsize;
        },
        failures, problem);
    if (answered && !sizes) {
      answered = doveadm_->Old(
          "", names, request.days, settings_.by_saved_date,
          [&](const MessageRow& row) {
            long long found = UserOf(row.login);
            if (found < 0) return;
            const auto user = static_cast<std::uint32_t>(found);
            std::uint8_t best = chosen[user];
            if (best == none || rank_of(row.mailbox) != best) return;
            if (!first_time(user, "o" + std::to_string(row.uid) + " " + std::string(row.mailbox))) {
              return;
            }
            ++tallies_[user].old;
          },
          failures, problem);
    }
    return answered;
  }

  // Where doveadm says nothing of a user it could not answer for (the
  // HTTP API), each user its answer left out is asked alone: one who
  // never logged in answers, one whose mailbox cannot be read does not.
  bool ProbeSilent(std::string& problem) {
    if (doveadm_->NamesFailedUsers()) return true;
    std::vector<std::string> logins;
    for (std::uint32_t user : by_login_) {
      if (!tallies_[user].answered && !unreadable_.count(user)) {
        logins.push_back(roster_.Login(user, settings_.domain));
      }
    }
    return logins.empty() || doveadm_->Probe(logins, Failed(), problem);
  }

  // The users a question fails for, by their login as doveadm gives it.
  Failures Failed() {
    return {[this](std::string_view login) { return UserOf(login) >= 0; },
            [this](std::string_view login, std::string_view why) {
              long long user = UserOf(login);
              if (user >= 0) unreadable_.emplace(static_cast<std::uint32_t>(user), why);
            }};
  }

  bool Count(const User& user, const Request&, Figures& figures, Complaints& say) override {
    // The user EachUser gives now.
    auto failed = unreadable_.find(static_cast<std::uint32_t>(counting_));
    if (failed != unreadable_.end()) {
      say.Problem("the mailbox of " + user.login + " cannot be read: " + failed->second);
      return false;
    }
    const Tally& tally = tallies_[counting_];
    figures.messages = tally.messages;
    figures.bytes = tally.bytes;
    figures.old = tally.old;
    return true;
  }

  void Counted(const Request& request, Complaints& say) override {
    if (request.kind == CheckKind::kSize || !any_mailbox_ || any_folder_) return;
    SayNoFolderFound(request, "mailbox", say);
  }

  std::string AddressOf(const User& user) const override { return MailAddress(user); }

  Found Recipient(std::string_view name, User& user, Complaints& say) override {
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

  std::string_view Mailer() const override { return "KORVEL IMPORT for Dovecot"; }

  // Saved into each INBOX by doveadm, every save of the message at once
  // (one request over HTTP).
  void DeliverOwn(std::vector<Delivery>& deliveries) override {
    std::vector<Doveadm::Saving> savings;
    for (Delivery& delivery : deliveries) {
      savings.push_back({delivery.user->login, std::move(delivery.mail), -1, ""});
    }
    doveadm_->Save(savings);
    for (std::size_t k = 0; k < savings.size(); ++k) {
      const Doveadm::Saving& saving = savings[k];
      deliveries[k].done = saving.status == 0;
      deliveries[k].problem = saving.problem;
      if (std::string_view words = ExitWords(saving.status); !words.empty()) {
        deliveries[k].problem += ": " + std::string(words);
      }
    }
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
        {}, problem);
    if (!answered) return false;
    // INBOX first, the rest by name, as a mail client lists them.
    std::stable_sort(
        found.begin(), found.end(), [](const FolderFigures& a, const FolderFigures& b) {
          return (a.name == "INBOX") != (b.name == "INBOX") ? a.name == "INBOX" : a.name < b.name;
        });
    folders = std::move(found);
    return true;
  }

  bool OldOf(const User& user, CheckKind check, long long days, Figures& old,
             Complaints&) override {
    if (!settings_.details) return false;
    const std::vector<std::string>& names = FolderNames(check);
    std::string problem, mailbox;
    std::size_t best = names.size();
    bool answered = doveadm_->Status(
        user.login, names,
        [&](const MailboxRow& row) {
          std::size_t rank = Rank(names, row.mailbox);
          if (rank < best) best = rank, mailbox = row.mailbox;
        },
        {}, problem);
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
        {}, problem);
  }

  static std::unique_ptr<Store> Over(const StoreSettings& settings,
                                     std::unique_ptr<Doveadm> doveadm) {
    auto store = std::make_unique<DoveadmStore>();
    store->settings_ = settings;
    store->Adopt(store->settings_, ".");
    store->doveadm_ = std::move(doveadm);
    return store;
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
    store->doveadm_ = DoveadmApi({settings.api, key, settings.api_proxy,
                                  settings.api_ca.empty() ? "" : store->FromRoot(settings.api_ca),
                                  settings.timeout});
    return store;
  }

 private:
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
      bool answered = doveadm_->UserField(
          roster_.size(), [&](std::size_t i) { return roster_.Login(i, settings_.domain); },
          settings_.name_field,
          [&](std::size_t i, const FieldValue& value) {
            if (value.kind == FieldValue::kRefused) {
              roster_.Say(i, "the userdb field " + settings_.name_field + " of " +
                                 roster_.Login(i, settings_.domain) +
                                 " holds a line end or a control character; listed without it");
            }
            std::string_view name = Trim(value.value);
            if (value.kind == FieldValue::kValue && IsUtf8(name)) roster_.SetFullName(i, name);
          },
          problem);
      if (!answered) say.Problem("the users' names cannot be had: " + problem);
      return answered;
    }
    if (settings_.passwd.empty()) return true;
    if (!mailhost::PasswdFullNames(roster_, FromRoot(settings_.passwd), settings_.domain,
                                   problem)) {
      say.Problem("the users' names cannot be read: " + problem);
      return false;
    }
    return true;
  }

  StoreSettings settings_;
  std::unique_ptr<Doveadm> doveadm_;
  bool loaded_ = false, unreachable_ = false;
  Roster roster_;
  ListedNames listed_;
  std::optional<std::vector<User>> recipients_;  // IMPORT's, held whole
  // Each user's figures for the request, by the roster's order; the users
  // by login; the user EachUser gives now.
  struct Tally {
    long long messages = 0, bytes = 0, old = 0;
    bool answered = false;  // doveadm gave a row of the user's
  };
  std::vector<Tally> tallies_;
  // The users whose mailboxes could not be read, with why.
  std::map<std::uint32_t, std::string> unreadable_;
  std::vector<std::uint32_t> by_login_;
  std::size_t counting_ = 0;
  bool any_mailbox_ = false, any_folder_ = false;
};

}  // namespace

std::unique_ptr<Store> DoveadmStoreOver(const StoreSettings& settings,
                                        std::unique_ptr<Doveadm> doveadm) {
  return DoveadmStore::Over(settings, std::move(doveadm));
}

const StoreKind kDoveadmStore = {Channel::kStandardError, false,
                                 &DoveadmStore::Open,     "korvel-doveadm(8)",
                                 "korvel-doveadm-test",   true};

}  // namespace korvel::tools::doveadm
