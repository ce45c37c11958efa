// SPDX-License-Identifier: MIT
// The Maildir store held to every store's contract (store_contract_test.h): a
// store root made from the plan as an administrator sets one up, with a
// Maildir++ folder for each planned folder, deliveries read from new/.
#include <sys/stat.h>
#include <sys/time.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/store_contract_test.h"
#include "maildir/maildir_store.h"
#include "mailhost/secret.h"

namespace korvel::tools {
namespace {

namespace fs = std::filesystem;

// Lays out a Maildir store in a directory and hands the typed contract suite the call that opens
// it. Make comes first: it sets the root from which CallFor, MakeUnreadable and Delivered build
// their paths. Planned messages go into folders' cur/, while deliveries are read back from the
// INBOX's new/, so the two never mix.
class MaildirWorld {
 public:
  static constexpr bool kKnowsItsUsers = true;
  static constexpr bool kHasLogins = true;
  static constexpr bool kCanFailMailbox = true;

  void Make(const fs::path& root, const std::vector<PlannedUser>& users) {
    root_ = root;
    fs::create_directories(root);
    Write(root / "korvel-maildir.conf", "domain = example.org\n");
    std::string passwd;
    // The uid and gid fields stay empty: login "ann" with full name "Ann Lee" gives
    // "ann:{PLAIN}x:::Ann Lee::".
    for (const PlannedUser& user : users)
      passwd += user.login + ":{PLAIN}x:::" + user.full_name + "::\n";
    Write(root / "users", passwd);
    std::string problem;
    const std::string secret = mailhost::MakeSecret("SECRET", "$6$", problem);
    ASSERT_NE(secret, "") << problem;
    Write(root / "korvel-maildir.secret", secret + "\n");
    // A new file takes its mode from the umask, often readable by others, which FileRule::kSecret
    // does not admit.
    fs::permissions(root / "korvel-maildir.secret", fs::perms::owner_read | fs::perms::owner_write);
    int serial = 0;
    // A user with no planned messages gets no Maildir at all.
    for (const PlannedUser& user : users) {
      for (const PlannedMessage& message : user.messages) {
        const fs::path maildir = root / user.login / "Maildir";
        const fs::path folder =
            maildir / (message.folder == CheckKind::kTrash ? ".Trash" : ".Sent");
        for (const fs::path& made : {maildir, folder}) {
          for (const char* part : {"tmp", "new", "cur"}) fs::create_directories(made / part);
        }
        const std::time_t when = std::time(nullptr) - message.days_old * 86400L;
        // The serial keeps names apart when two messages share a second. S= equals the length
        // written below, so name and file give the same size.
        const fs::path file = folder / "cur" /
                              (std::to_string(when) + ".M" + std::to_string(++serial) +
                               "P1.contract,S=" + std::to_string(kPlannedBytes) + ":2,S");
        Write(file, std::string(static_cast<std::size_t>(kPlannedBytes), 'x'));
        // Ages are counted by modification time, not by the name, so without this every message
        // would look new.
        const timeval times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimes(file.c_str(), times), 0);
      }
    }
  }

  Call CallFor(Program program) const {
    Call call;
    call.program = program;
    call.post_office = "EXAMPLE.ORG";
    call.password = "SECRET";
    call.path = root_.string();
    return call;
  }

  const StoreKind& Kind() const { return maildir::kMaildirStore; }

  // A Maildir whose tmp/ is a link: broken, never followed.
  void MakeUnreadable(const std::string& login) {
    const fs::path tmp = root_ / login / "Maildir" / "tmp";
    // Removing works because tmp/ is empty, and it frees the name for the link. The user needs a
    // planned message, else there is no Maildir to hold it.
    fs::remove(tmp);
    fs::create_directory_symlink(root_ / "elsewhere", tmp);
  }

  std::vector<std::string> Delivered(const std::string& login) const {
    std::vector<std::string> delivered;
    const fs::path new_mail = root_ / login / "Maildir" / "new";
    // Iterating over a missing new/ would throw; no directory means no deliveries.
    if (!fs::is_directory(new_mail)) return delivered;
    for (const fs::directory_entry& entry : fs::directory_iterator(new_mail)) {
      std::ifstream in(entry.path(), std::ios::binary);
      delivered.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return delivered;
  }

 private:
  static void Write(const fs::path& path, const std::string& text) {
    // The temporary stream closes within this statement, so the bytes are written before Make sets
    // times or permissions.
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path root_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Maildir, StoreContract, MaildirWorld);

}  // namespace
}  // namespace korvel::tools
