// SPDX-License-Identifier: MIT
// The doveadm store held to every store's contract (store_contract_test.h),
// over a doveadm that answers from memory (fake_doveadm.h): the plan's
// users as a userdb gives them, their folders as mailbox status does.
#include <memory>

#include "common/store_contract_test.h"
#include "doveadm/doveadm_store.h"
#include "doveadm/fake_doveadm.h"

namespace korvel::tools {
namespace {

using doveadm::Doveadm;
using doveadm::FakeDoveadm;

// The store owns the doveadm it asks; the world keeps the fake, to read
// back what was saved.
class Asking : public Doveadm {
 public:
  // Holds only a reference, so the fake must outlive every store that is given this object.
  explicit Asking(FakeDoveadm& fake) : fake_(fake) {}
  bool Users(const std::function<void(std::string_view)>& login, std::string& problem) override {
    return fake_.Users(login, problem);
  }
  bool UserField(std::size_t count, const std::function<std::string(std::size_t)>& login,
                 const std::string& field,
                 const std::function<void(std::size_t, const doveadm::FieldValue&)>& value,
                 std::string& problem) override {
    return fake_.UserField(count, login, field, value, problem);
  }
  bool Status(const std::string& login, const std::vector<std::string>& names,
              const std::function<void(const doveadm::MailboxRow&)>& row,
              const doveadm::Failures& failures, std::string& problem) override {
    return fake_.Status(login, names, row, failures, problem);
  }
  bool Old(const std::string& login, const std::vector<std::string>& names, long long days,
           bool saved, const std::function<void(const doveadm::MessageRow&)>& row,
           const doveadm::Failures& failures, std::string& problem) override {
    return fake_.Old(login, names, days, saved, row, failures, problem);
  }
  // The answer steers ProbeSilent in the store: true ends it at once, false makes it ask Probe
  // about each listed user who gave no row and no failure.
  bool NamesFailedUsers() const override { return fake_.NamesFailedUsers(); }
  bool Probe(const std::vector<std::string>& logins, const doveadm::Failures& failures,
             std::string& problem) override {
    return fake_.Probe(logins, failures, problem);
  }
  // The same vector goes through by reference, because DeliverOwn reads each saving's status and
  // problem after the call; a status left at its initial -1 counts as not delivered.
  void Save(std::vector<Saving>& savings) override { fake_.Save(savings); }

 private:
  FakeDoveadm& fake_;
};

// Make fills the fake, Kind supplies an opener that builds a real store over it, and Delivered
// reads the fake afterwards. Make has to come before any store is opened, and the world has to
// outlive its stores.
class DoveadmWorld {
 public:
  static constexpr bool kKnowsItsUsers = true;
  static constexpr bool kHasLogins = true;
  static constexpr bool kCanFailMailbox = true;

  void Make(const std::filesystem::path&, const std::vector<PlannedUser>& users) {
    // Open is a plain function with no world to hand, so it finds the fake through this pointer;
    // the last world made is the one it opens over.
    current = &fake_;
    for (const PlannedUser& user : users) {
      fake_.users.push_back(user.login);
      if (!user.full_name.empty()) {
        fake_.fields[user.login] = {doveadm::FieldValue::kValue, user.full_name};
      }
      if (user.messages.empty()) continue;  // never logged in: no folder yet
      std::vector<doveadm::FakeFolder>& folders = fake_.mailboxes[user.login];
      // The order matters: the loop below picks Sent as 1 and Trash as 2 by index, and INBOX stays
      // empty.
      folders = {{"INBOX", {}}, {"Sent", {}}, {"Trash", {}}};
      long long uid = 0;
      for (const PlannedMessage& message : user.messages) {
        // Uids run on across both folders. A kTrash message 3 days old lands in folder 2, dated
        // kNow - 259200.
        folders[message.folder == CheckKind::kTrash ? 2 : 1].messages.push_back(
            {++uid, kPlannedBytes, FakeDoveadm::kNow - message.days_old * 86400LL});
      }
    }
  }

  Call CallFor(Program program) const {
    Call call;
    call.program = program;
    call.post_office = "EXAMPLE.ORG";
    call.password = "SECRET";
    call.path = "/nowhere";
    return call;
  }

  // kDoveadmStore, but opened over the fake once its files would be read.
  const StoreKind& Kind() const {
    // Built on the first call, so the fields copied from kDoveadmStore are not read during static
    // initialization, when another source file's object might not be ready.
    static const StoreKind kind = {doveadm::kDoveadmStore.complaints,
                                   doveadm::kDoveadmStore.deliver_without_missing_files,
                                   &Open,
                                   doveadm::kDoveadmStore.manual,
                                   doveadm::kDoveadmStore.test_sender,
                                   doveadm::kDoveadmStore.composes_dry_runs};
    return kind;
  }

  void MakeUnreadable(const std::string& login) { fake_.unreadable.insert(login); }

  std::vector<std::string> Delivered(const std::string& login) const {
    std::vector<std::string> delivered;
    for (const Doveadm::Saving& saving : fake_.saved) {
      if (saving.login == login) delivered.push_back(saving.message);
    }
    return delivered;
  }

 private:
  // Ignores the call, so no settings file is read. A name_field that is not empty makes FullNames
  // ask UserField rather than look for a passwd-file.
  static std::unique_ptr<Store> Open(const Call&, Complaints&) {
    doveadm::StoreSettings settings;
    settings.domain = "example.org";
    settings.name_field = "korvel_name";
    return doveadm::DoveadmStoreOver(settings, std::make_unique<Asking>(*current));
  }
  static inline FakeDoveadm* current = nullptr;
  FakeDoveadm fake_;
};

// Runs each test of the StoreContract suite with DoveadmWorld as its type parameter.
INSTANTIATE_TYPED_TEST_SUITE_P(Doveadm, StoreContract, DoveadmWorld);

}  // namespace
}  // namespace korvel::tools
