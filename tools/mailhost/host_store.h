// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_HOST_STORE_H_
#define KORVEL_TOOLS_MAILHOST_HOST_STORE_H_

// What every store of a Unix mail host does alike: it is opened from the
// directory POPATH names (found whatever the case korvel gives it in), by
// reading its settings file there and checking the post office's name and
// password against the store's secret, each file read as its owner left it
// (system/files.h); and it keeps the reminder pace's ledger in the working
// directory, or where its settings say.

#include <functional>
#include <string>
#include <string_view>

#include "common/store.h"
#include "mailhost/host_settings.h"
#include "mailhost/ledger_file.h"

namespace korvel::tools::mailhost {

class HostStore : public Store {
 public:
  long long RemindDays() const override { return host_->remind; }
  bool OpenLedger(std::string_view& body, std::string& added, Complaints& say) override;
  bool AddToLedger(const std::string& entries, Complaints& say) override;
  bool WriteLedger(const std::string& text, Complaints& say) override;

  // Each user gets its own Internet message (mail_message.h), once however
  // often it is named, through the delivery command where the settings
  // name one, else the store's own way (DeliverOwn); each that did not get
  // it is said.
  std::vector<bool> Deliver(const Message& message, const std::vector<User>& users,
                            Complaints& say) final;
  // The composed messages are kept instead, each written whole, readable
  // by its owner alone.
  bool KeepInsteadOfDelivering(const std::string& directory, const std::string& order) final {
    keep_directory_ = directory;
    keep_order_ = order;
    return !directory.empty() && !order.empty();
  }

 protected:
  // One user's delivery: its composed message in, whether it was delivered
  // and why not out.
  struct Delivery {
    const User* user;
    std::string mail;
    bool done = false;
    std::string problem;
  };
  // The store's own way, every delivery of one message at once.
  virtual void DeliverOwn(std::vector<Delivery>& deliveries) = 0;
  // The program its messages name in their X-Mailer.
  virtual std::string_view Mailer() const = 0;
  // The address a user's mail goes to: its login where it holds a domain,
  // else its name at the store's.
  std::string MailAddress(const User& user) const;

  // `settings` is the store's own, which `parse` reads from the text of
  // its settings file `file`; `kind` names the store in a complaint ("no
  // Maildir store at ..."). False, with the problem said, when the file,
  // its settings or the name and password do not hold.
  bool OpenHost(const Call& call, std::string_view file, std::string_view kind,
                HostSettings& settings,
                const std::function<bool(std::string_view, std::string&)>& parse, Complaints& say);

  // The store of `settings` at `root` as if OpenHost had read them there
  // (a test's store, over fakes).
  void Adopt(HostSettings& settings, std::string root) {
    host_ = &settings;
    root_ = std::move(root);
  }

  // The names of `check`'s folder, the first a mailbox holds.
  const std::vector<std::string>& FolderNames(CheckKind check) const {
    return host_->FolderNames(check);
  }

  // Said when an age check's listing is done: a folder that no mailbox
  // holds (where `mailboxes`, "Maildir" say, were there to hold one) is
  // more likely a name the settings miss than a store where nobody keeps
  // one.
  void SayNoFolderFound(const Request& request, std::string_view mailboxes, Complaints& say) const;

  // A path of the settings from the directory.
  std::string FromRoot(const std::string& path) const;

  std::string root_;  // as found on the disk

 private:
  // A dry run's: the deliveries kept as files instead.
  void Keep(std::vector<Delivery>& deliveries) const;
  HostSettings* host_ = nullptr;
  LedgerFile ledger_;
  std::string keep_directory_, keep_order_;  // a dry run's; "" for none
};

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_HOST_STORE_H_
