// SPDX-License-Identifier: MIT
// The IMAP store held to every store's contract (store_contract_test.h),
// over a server that answers from memory (fake_server.h): the plan's
// users as the administrator's LIST gives them, their full names from a
// passwd-file, their Sent and Trash folders marked by SPECIAL-USE.
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/store_contract_test.h"
#include "imap/fake_server.h"
#include "imap/imap_store.h"

namespace korvel::tools {
namespace {

using imap::FakeServer;

// The store owns the server it asks; the world keeps the fake, to read
// back what was appended.
class Asking : public imap::Server {
 public:
  explicit Asking(FakeServer& fake) : fake_(fake) {}
  bool Reachable(const std::string& login, std::string& problem) override {
    return fake_.Reachable(login, problem);
  }
  bool ListUsers(const std::function<void(std::string_view)>& login,
                 std::string& problem) override {
    return fake_.ListUsers(login, problem);
  }
  bool AllFolders(const std::function<void(std::string_view, long long, long long)>& folder,
                  bool& offered, std::string& problem) override {
    return fake_.AllFolders(folder, offered, problem);
  }
  std::unique_ptr<imap::Session> As(const std::string& login, std::string& problem) override {
    return fake_.As(login, problem);
  }

 private:
  FakeServer& fake_;
};

class ImapWorld {
 public:
  static constexpr bool kKnowsItsUsers = true;
  static constexpr bool kHasLogins = true;
  static constexpr bool kCanFailMailbox = true;

  void Make(const std::filesystem::path& folder, const std::vector<PlannedUser>& users) {
    current = &fake_;
    std::filesystem::create_directories(folder);
    names = (folder / "names").string();
    std::string passwd;
    for (const PlannedUser& user : users) {
      fake_.users.push_back(user.login);
      passwd += user.login + ":x:::" + user.full_name + "::\n";
      if (user.messages.empty()) continue;
      auto& folders = fake_.mailboxes[user.login];
      folders = {{"INBOX", "", false, false, {}},
                 {"Sent", "", true, false, {}},
                 {"Trash", "", false, true, {}}};
      for (const PlannedMessage& message : user.messages) {
        const long long when = FakeServer::kNow - message.days_old * 86400LL;
        folders[message.folder == CheckKind::kTrash ? 2 : 1].messages.push_back(
            {kPlannedBytes, when, when, when});
      }
    }
    std::ofstream(names, std::ios::binary) << passwd;
  }

  Call CallFor(Program program) const {
    Call call;
    call.program = program;
    call.post_office = "EXAMPLE.ORG";
    call.password = "SECRET";
    call.path = "/nowhere";
    return call;
  }

  // kImapStore, but opened over the fake once its files would be read.
  const StoreKind& Kind() const {
    static const StoreKind kind = {imap::kImapStore.complaints,
                                   imap::kImapStore.deliver_without_missing_files,
                                   &Open,
                                   imap::kImapStore.manual,
                                   imap::kImapStore.test_sender,
                                   imap::kImapStore.composes_dry_runs};
    return kind;
  }

  void MakeUnreadable(const std::string& login) { fake_.refused.insert(login); }

  std::vector<std::string> Delivered(const std::string& login) const {
    auto found = fake_.appended.find(login);
    return found == fake_.appended.end() ? std::vector<std::string>() : found->second;
  }

 private:
  static std::unique_ptr<Store> Open(const Call&, Complaints&) {
    imap::StoreSettings settings;
    settings.domain = "example.org";
    settings.server = "imap://fake";
    settings.admin = "admin";
    settings.names = names;
    return imap::ImapStoreOver(settings, std::make_unique<Asking>(*current));
  }
  static inline FakeServer* current = nullptr;
  static inline std::string names;
  FakeServer fake_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Imap, StoreContract, ImapWorld);

}  // namespace
}  // namespace korvel::tools
