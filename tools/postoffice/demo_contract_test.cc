// SPDX-License-Identifier: MIT
// The demo post office held to every store's contract (store_contract_test.h):
// POSTOFF.DAT made from the plan, deliveries read back from MAILBAG.TXT.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/store_contract_test.h"
#include "postoffice/demo_store.h"

namespace korvel::tools {
namespace {

class DemoWorld {
 public:
  // Any name reaches the mail bag; a user is its one name, and no file
  // fails alone.
  static constexpr bool kKnowsItsUsers = false;
  static constexpr bool kHasLogins = false;
  static constexpr bool kCanFailMailbox = false;

  void Make(const std::filesystem::path& folder, const std::vector<PlannedUser>& users) {
    folder_ = folder;
    std::filesystem::create_directories(folder);
    std::string text = "PONAME=DEMO\r\nPASSWORD=SECRET\r\n";
    for (const PlannedUser& user : users) {
      const std::string name = user.full_name.empty() ? user.login : user.full_name;
      names_[user.login] = name;
      std::string sent, trash;
      for (const PlannedMessage& message : user.messages) {
        std::string& ages = message.folder == CheckKind::kTrash ? trash : sent;
        ages += (ages.empty() ? "" : ",") + std::to_string(message.days_old);
      }
      text += "USER=" + name + "|" +
              std::to_string(kPlannedBytes * static_cast<long long>(user.messages.size())) + "|0|" +
              sent + "|" + trash + "\r\n";
    }
    std::ofstream(folder / "POSTOFF.DAT", std::ios::binary) << text;
  }

  Call CallFor(Program program) const {
    Call call;
    call.program = program;
    call.post_office = "DEMO";
    call.password = "SECRET";
    call.path = folder_.string();
    return call;
  }

  const StoreKind& Kind() const { return postoffice::kDemoStore; }

  void MakeUnreadable(const std::string&) {}

  std::vector<std::string> Delivered(const std::string& login) const {
    std::ifstream in(folder_ / "MAILBAG.TXT", std::ios::binary);
    const std::string bag{std::istreambuf_iterator<char>(in), {}};
    const std::string mark = "==== To: ";
    std::vector<std::string> delivered;
    for (std::size_t at = bag.find(mark); at != std::string::npos;) {
      std::size_t next = bag.find(mark, at + 1);
      std::string one = bag.substr(at, next == std::string::npos ? next : next - at);
      if (one.compare(mark.size(), names_.at(login).size() + 2, names_.at(login) + "\r\n") == 0) {
        delivered.push_back(one);
      }
      at = next;
    }
    return delivered;
  }

 private:
  std::filesystem::path folder_;
  std::map<std::string, std::string> names_;  // login: the one name the post office has
};

INSTANTIATE_TYPED_TEST_SUITE_P(Demo, StoreContract, DemoWorld);

}  // namespace
}  // namespace korvel::tools
