// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_STORE_CONTRACT_TEST_H_
#define KORVEL_TOOLS_COMMON_STORE_CONTRACT_TEST_H_

// The contract of a store (store.h), one table of cases that every store
// is held to, for the stores' tests: each store's room instantiates it
// over a World of its own, which makes the same post office its way.
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Maildir, StoreContract, MaildirWorld);
//
// A World is default-constructible and has
//   kKnowsItsUsers    a name that stands for no user finds none (the demo
//                     post office delivers to any name)
//   kHasLogins        a user has a login beside its full name, so two
//                     users of one full name are listed by their logins
//   kCanFailMailbox   MakeUnreadable can make one mailbox fail
//   void Make(const std::filesystem::path& folder, const std::vector<PlannedUser>&)
//   Call CallFor(Program)            the command line its programs get
//   const StoreKind& Kind()          how they open the store
//   void MakeUnreadable(const std::string& login)
//   std::vector<std::string> Delivered(const std::string& login)
//                                    each message delivered, as delivered
// The working directory is one of the test's own, as korvel's is.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/programs.h"
#include "common/store.h"

namespace korvel::tools {

// Every planned message is this large, so that every store's figures can
// be told in advance.
inline constexpr long long kPlannedBytes = 1500;

struct PlannedMessage {
  CheckKind folder;  // kMessageLog: the Sent folder; kTrash: the Trash
  int days_old;
};

struct PlannedUser {
  std::string login, full_name;  // full_name "" for none
  std::vector<PlannedMessage> messages;
};

template <class World>
class StoreContract : public testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    base_ = std::filesystem::temp_directory_path() /
            ("korvel-contract-" + name + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(base_ / "work");
    std::filesystem::current_path(base_ / "work");
  }
  void TearDown() override {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(base_);
  }

  // The post office every case begins from: a user with a full name and
  // old and new mail in both folders, and one without a full name or mail.
  void MakeOffice(std::vector<PlannedUser> more = {}) {
    std::vector<PlannedUser> users = {{"tam",
                                       "Tam Oakhurst",
                                       {{CheckKind::kMessageLog, 40},
                                        {CheckKind::kMessageLog, 40},
                                        {CheckKind::kMessageLog, 1},
                                        {CheckKind::kTrash, 50}}},
                                      {"bob", "", {}}};
    users.insert(users.end(), more.begin(), more.end());
    world_.Make(base_ / "store", users);
  }

  std::unique_ptr<Store> Open(Program program, Complaints& say) {
    return world_.Kind().open(world_.CallFor(program), say);
  }

  // What a listing of `request` would hold: each user as listed with its
  // figures ("messages bytes old"), or "-" where its mailbox is left out;
  // and what the store said, on either channel.
  struct Listing {
    std::vector<std::string> names;
    std::map<std::string, std::string> rows;
    std::string said;
    bool whole = false;
  };
  Listing List(const Request& request) {
    Listing listing;
    Capture();
    Complaints say("CHKSTAT", world_.Kind().complaints);
    std::unique_ptr<Store> store = Open(Program::kChkstat, say);
    if (store && store->Ready(request, say)) {
      listing.whole = store->EachUser(say, [&](const User& user) {
        Figures figures;
        listing.names.push_back(user.listed);
        listing.rows[user.listed] = store->Count(user, request, figures, say)
                                        ? std::to_string(figures.messages) + " " +
                                              std::to_string(figures.bytes) + " " +
                                              std::to_string(figures.old)
                                        : "-";
      });
      store->Counted(request, say);
    }
    listing.said = Captured();
    return listing;
  }

  // The program `program` run on the store with `rest` after the data
  // path, as korvel's interpreter starts it.
  struct Ran {
    int status;
    std::string said;
  };
  Ran Run(Program program, const std::string& rest) {
    Call call = world_.CallFor(program);
    std::vector<std::string> words = {std::string(NameOf(program)), call.post_office, call.password,
                                      call.path, rest};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    Capture();
    int status = RunProgram(program, static_cast<int>(argv.size()), argv.data(), world_.Kind());
    return {status, Captured()};
  }

  static void Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }

  static void Capture() {
    std::fflush(stdout);
    std::fflush(stderr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  static std::string Captured() {
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
  }

  World world_;

 private:
  std::filesystem::path home_, base_;
};

TYPED_TEST_SUITE_P(StoreContract);

TYPED_TEST_P(StoreContract, ListsEveryUserOnceUnderANameOfItsOwn) {
  std::vector<PlannedUser> twins;
  if (TypeParam::kHasLogins) twins = {{"j1", "John Smith", {}}, {"j2", "John Smith", {}}};
  this->MakeOffice(twins);
  auto listing = this->List(Request{});
  ASSERT_TRUE(listing.whole) << listing.said;
  std::vector<std::string> expected = {"Tam Oakhurst", "bob"};
  // A full name two users share tells neither: both go by their logins.
  if (TypeParam::kHasLogins) expected.insert(expected.end(), {"j1", "j2"});
  EXPECT_EQ(listing.names, expected);
  EXPECT_EQ(listing.said, "");
}

TYPED_TEST_P(StoreContract, CountsEachRequestOverTheFoldersItIsOf) {
  this->MakeOffice();
  const std::string b = std::to_string(kPlannedBytes) + " ";
  const struct {
    Request request;
    std::string tam, bob;
  } kCases[] = {
      {{CheckKind::kSize, 0}, "4 " + std::to_string(4 * kPlannedBytes) + " 0", "0 0 0"},
      {{CheckKind::kMessageLog, 10}, "3 " + std::to_string(3 * kPlannedBytes) + " 2", "0 0 0"},
      {{CheckKind::kMessageLog, 45}, "3 " + std::to_string(3 * kPlannedBytes) + " 0", "0 0 0"},
      {{CheckKind::kTrash, 10}, "1 " + b + "1", "0 0 0"},
  };
  for (const auto& one : kCases) {
    auto listing = this->List(one.request);
    EXPECT_TRUE(listing.whole) << listing.said;
    EXPECT_EQ(listing.rows["Tam Oakhurst"], one.tam)
        << protocol::WordsOf(one.request.kind).request << one.request.days;
    EXPECT_EQ(listing.rows["bob"], one.bob) << protocol::WordsOf(one.request.kind).request;
    EXPECT_EQ(listing.said, "");
  }
}

TYPED_TEST_P(StoreContract, LeavesOutAMailboxThatCannotBeReadAndSaysSo) {
  if (!TypeParam::kCanFailMailbox) GTEST_SKIP() << "no mailbox of this store can fail alone";
  this->MakeOffice();
  this->world_.MakeUnreadable("tam");
  for (Request request : {Request{CheckKind::kSize, 0}, Request{CheckKind::kMessageLog, 10}}) {
    auto listing = this->List(request);
    EXPECT_EQ(listing.rows["Tam Oakhurst"], "-");
    EXPECT_EQ(listing.rows["bob"], "0 0 0");
    EXPECT_NE(listing.said, "") << "a mailbox left out is said";
  }
}

TYPED_TEST_P(StoreContract, FindsEachRecipientByEveryNameItGoesBy) {
  std::vector<PlannedUser> twins;
  if (TypeParam::kHasLogins) twins = {{"j1", "John Smith", {}}, {"j2", "John Smith", {}}};
  this->MakeOffice(twins);
  this->Capture();
  Complaints say("IMPORT", this->world_.Kind().complaints);
  std::unique_ptr<Store> store = this->Open(Program::kImport, say);
  ASSERT_TRUE(store) << this->Captured();
  struct Case {
    const char* name;
    Found found;
  };
  std::vector<Case> cases = {{"Tam Oakhurst", Found::kOne},
                             {"  TAM OAKHURST ", Found::kOne},
                             {"bob", Found::kOne},
                             {"Bob", Found::kOne}};
  if (TypeParam::kHasLogins) {
    cases.insert(cases.end(),
                 {{"tam", Found::kOne}, {"j2", Found::kOne}, {"John Smith", Found::kSeveral}});
  }
  if (TypeParam::kKnowsItsUsers) cases.push_back({"Nobody Here", Found::kNone});
  for (const Case& one : cases) {
    User user;
    EXPECT_EQ(store->Recipient(one.name, user, say), one.found) << one.name;
  }
  User tam;
  store->Recipient("tam oakhurst", tam, say);
  EXPECT_EQ(ColumnKey(tam.listed), "TAM OAKHURST");
  EXPECT_EQ(this->Captured(), "");
}

TYPED_TEST_P(StoreContract, DeliversTheMessageToEachUserGivenOnce) {
  this->MakeOffice();
  this->Capture();
  Complaints say("IMPORT", this->world_.Kind().complaints);
  std::unique_ptr<Store> store = this->Open(Program::kImport, say);
  ASSERT_TRUE(store) << this->Captured();
  std::vector<User> users(2);
  ASSERT_EQ(store->Recipient("Tam Oakhurst", users[0], say), Found::kOne);
  ASSERT_EQ(store->Recipient("bob", users[1], say), Found::kOne);
  Message message;
  message.file.from = "Administrator";
  message.file.subject = "Mailbox size";
  message.file.recipients = {"Tam Oakhurst", "bob"};
  message.text = {{"Your mailbox is too large.\r\n", false}};
  EXPECT_EQ(store->Deliver(message, users, say), (std::vector<bool>{true, true}));
  EXPECT_EQ(this->Captured(), "");
  for (const char* login : {"tam", "bob"}) {
    std::vector<std::string> delivered = this->world_.Delivered(login);
    ASSERT_EQ(delivered.size(), 1u) << login;
    EXPECT_NE(delivered[0].find("Your mailbox is too large."), std::string::npos) << delivered[0];
    EXPECT_NE(delivered[0].find("Mailbox size"), std::string::npos) << delivered[0];
  }
}

TYPED_TEST_P(StoreContract, AMessageWithAFileMissingGoesAsTheStoreHasIt) {
  this->MakeOffice();
  this->Write("WARN.TMP",
              "Message:\r\nFrom: Administrator\r\nTo: Tam Oakhurst\r\nSubject:Mailbox size\r\n"
              "Contents:\r\nInclude: KORVEL.TXT\r\nYour mailbox holds 6 KBytes.\r\n");
  auto ran = this->Run(Program::kImport, "@WARN.TMP");
  std::vector<std::string> delivered = this->world_.Delivered("tam");
  if (this->world_.Kind().deliver_without_missing_files) {
    EXPECT_EQ(ran.status, 0) << ran.said;
    ASSERT_EQ(delivered.size(), 1u) << ran.said;
    EXPECT_NE(delivered[0].find("Your mailbox holds 6 KBytes."), std::string::npos);
    EXPECT_NE(ran.said.find("KORVEL.TXT not found"), std::string::npos) << ran.said;
  } else {
    // A warning without its text is no warning.
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(delivered.size(), 0u);
    EXPECT_NE(ran.said.find("the included file KORVEL.TXT cannot be read; nothing delivered"),
              std::string::npos)
        << ran.said;
  }
}

REGISTER_TYPED_TEST_SUITE_P(StoreContract, ListsEveryUserOnceUnderANameOfItsOwn,
                            CountsEachRequestOverTheFoldersItIsOf,
                            LeavesOutAMailboxThatCannotBeReadAndSaysSo,
                            FindsEachRecipientByEveryNameItGoesBy,
                            DeliversTheMessageToEachUserGivenOnce,
                            AMessageWithAFileMissingGoesAsTheStoreHasIt);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_STORE_CONTRACT_TEST_H_
