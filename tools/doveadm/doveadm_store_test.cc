// SPDX-License-Identifier: MIT
#include "doveadm/doveadm_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "doveadm/fake_doveadm.h"

namespace korvel::tools::doveadm {
namespace {

// What a store's listing would hold: each user it lists with its figures,
// or "-" where its mailbox is left out; and what it said.
struct Listing {
  bool ready = false;
  std::map<std::string, std::string> rows;
  std::string said;
};

Listing List(FakeDoveadm* doveadm, const Request& request, StoreSettings settings = {}) {
  settings.domain = "example.org";
  settings.name_field = "korvel_name";
  std::unique_ptr<FakeDoveadm> owned(doveadm);
  std::unique_ptr<Store> store = DoveadmStoreOver(settings, std::move(owned));
  Listing listing;
  // What the store says goes to standard error.
  std::fflush(stderr);
  testing::internal::CaptureStderr();
  Complaints say("CHKSTAT", Channel::kStandardError);
  listing.ready = store->Ready(request, say);
  if (listing.ready) {
    store->EachUser(say, [&](const User& user) {
      Figures figures;
      listing.rows[user.listed] = store->Count(user, request, figures, say)
                                      ? std::to_string(figures.messages) + " " +
                                            std::to_string(figures.bytes) + " " +
                                            std::to_string(figures.old)
                                      : "-";
    });
  }
  listing.said = testing::internal::GetCapturedStderr();
  return listing;
}

FakeFolder Box(std::string name, std::vector<FakeMessage> messages) {
  return {std::move(name), std::move(messages)};
}

FakeDoveadm* Host() {
  auto* doveadm = new FakeDoveadm;
  doveadm->users = {"tam", "ines", "bob", "never"};
  const long long old = FakeDoveadm::kNow - 40 * 86400, fresh = FakeDoveadm::kNow;
  doveadm->mailboxes["tam"] = {Box("INBOX", {{1, 1000, fresh}, {2, 500, fresh}}),
                               Box("Sent", {{1, 300, old}, {2, 200, fresh}})};
  doveadm->mailboxes["ines"] = {Box("INBOX", {{1, 700, fresh}})};
  doveadm->mailboxes["bob"] = {Box("INBOX", {{1, 900, fresh}}), Box("Sent", {{7, 100, old}})};
  doveadm->fields["tam"] = {FieldValue::kValue, "Tam Oakhurst"};
  return doveadm;
}

const Request kSizes{};
const Request kSentOlderThan10{CheckKind::kMessageLog, 10};

TEST(DoveadmStore, CountsEachUsersOwnFolders) {
  Listing sizes = List(Host(), kSizes);
  ASSERT_TRUE(sizes.ready) << sizes.said;
  EXPECT_EQ(sizes.rows, (std::map<std::string, std::string>{{"Tam Oakhurst", "4 2000 0"},
                                                            {"ines", "1 700 0"},
                                                            {"bob", "2 1000 0"},
                                                            {"never", "0 0 0"}}));
  EXPECT_EQ(sizes.said, "");
  Listing aged = List(Host(), kSentOlderThan10);
  EXPECT_EQ(
      aged.rows,
      (std::map<std::string, std::string>{
          {"Tam Oakhurst", "2 500 1"}, {"ines", "0 0 0"}, {"bob", "1 100 1"}, {"never", "0 0 0"}}));
}

// Two userdbs holding one user: Dovecot serves one mailbox, doveadm
// answers for it twice.
TEST(DoveadmStore, ALoginGivenTwiceIsOneUserCountedOnce) {
  for (const Request& request : {kSizes, kSentOlderThan10}) {
    FakeDoveadm* doveadm = Host();
    doveadm->users = {"tam", "ines", "tam", "bob", "never", "tam"};
    Listing twice = List(doveadm, request);
    Listing once = List(Host(), request);
    EXPECT_EQ(twice.rows, once.rows) << static_cast<int>(request.kind);
    EXPECT_EQ(twice.said, "") << "no line about a twin";
  }
}

// A mailbox that cannot be read is named and left out, never listed with
// nothing; the same whether doveadm names it (the command) or leaves it out
// without a word (the HTTP API, which is asked of it alone).
TEST(DoveadmStore, AMailboxThatCannotBeReadIsNamedNeverZeros) {
  for (bool names : {true, false}) {
    for (const Request& request : {kSizes, kSentOlderThan10}) {
      FakeDoveadm* doveadm = Host();
      doveadm->unreadable = {"bob"};
      doveadm->names_failures = names;
      Listing listing = List(doveadm, request);
      ASSERT_TRUE(listing.ready) << listing.said;
      EXPECT_EQ(listing.rows["bob"], "-") << names;
      EXPECT_EQ(listing.rows["never"], "0 0 0") << "one who never logged in has nothing";
      EXPECT_EQ(listing.said, "CHKSTAT: the mailbox of bob cannot be read: Permission denied\n")
          << names;
    }
  }
}

TEST(DoveadmStore, ADoveadmThatFailsMakesNoListing) {
  FakeDoveadm* doveadm = Host();
  doveadm->fails = true;
  Listing listing = List(doveadm, kSizes);
  EXPECT_FALSE(listing.ready);
  EXPECT_EQ(listing.said, "CHKSTAT: the users cannot be had: doveadm exited with status 75\n");
}

// A full name that holds a line end cannot be told from the next user's:
// refused, named, and the user listed under its login.
TEST(DoveadmStore, ANameHoldingALineEndIsRefusedAndNamed) {
  FakeDoveadm* doveadm = Host();
  doveadm->fields["ines"] = {FieldValue::kRefused, ""};
  Listing listing = List(doveadm, kSizes);
  EXPECT_EQ(listing.rows["ines"], "1 700 0");
  EXPECT_EQ(listing.said,
            "CHKSTAT: the userdb: the userdb field korvel_name of ines holds a line end or a "
            "control character; listed without it\n");
}

}  // namespace
}  // namespace korvel::tools::doveadm
