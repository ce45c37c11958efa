// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_STORE_H_
#define KORVEL_TOOLS_COMMON_STORE_H_

// The seam between korvel's post-office programs and a store: the
// questions CHKSTAT, EXPORT and IMPORT ask of one, whatever keeps the
// mail. The programs (programs.h) read the command line, write the
// listings and the directory, read the message file and say what went
// wrong; a store answers who its users are, what each mailbox holds and
// delivers a message. A new store is a room of tools/ holding one class
// of this face, a StoreKind naming how it is opened and a main handing
// that to RunStoreProgram; one korvel_store line of CMakeLists.txt builds
// it (ARCHITECTURE.md, "Adding a store").
//
// The face is pulled, one user at a time, in this order: CHKSTAT calls
// Ready, then EachUser, calling Count from within `each` for the user it
// was just given, then Counted; EXPORT calls AddressOf from within `each`
// likewise. A store may rely on that order: on Count being asked of the
// user EachUser gives now (answering from what it fetched for the whole
// request), and on the `User&` it hands `each` living only for that call
// (it may build the next user in its place): a caller that keeps a user
// keeps a copy. IMPORT calls Recipient, then Deliver, FoldersOf and OldOf
// with users it holds itself.
//
// Every answer that fails says why through the Complaints it is given,
// as a problem (something asked and not done) or a note.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/call.h"
#include "common/complaints.h"
#include "common/details.h"
#include "common/figures.h"
#include "common/message_file.h"
#include "common/users.h"

namespace korvel::tools {

// A message ready to deliver: its file as parsed, with what its
// "Include: " and "File item: " lines name read from the working
// directory.
struct Message {
  MessageFile file;
  // The text in its pieces, as the file has them, but for each included
  // file's content in its place (with `include` set): korvel's text is
  // code page 437, an included user text the administrator's own.
  std::vector<MessageFile::Piece> text;
  std::string attached;  // the file item's content; "" for none
  // What the store tells the user after korvel's text (details.h), UTF-8;
  // "" for nothing.
  std::string details;
};

class Store {
 public:
  virtual ~Store() = default;

  // The post office's name, as the listings and the directory head it.
  virtual const std::string& PostOffice() const = 0;

  // Every mailbox in the order the listings give them, each with its
  // listed name, handed to `each` in turn, for the length of that call: a
  // store need not hold them all (CHKSTAT and EXPORT hold one at a time). Users that could not be
  // read are left out, each said before the first is handed over. False, with the problem said,
  // when the users could not be read whole (the directory changed meanwhile, its server stopped
  // answering): those handed over are then not every user.
  virtual bool EachUser(Complaints& say, const std::function<void(const User&)>& each) = 0;

  // Called once before a listing is begun: false, with the problem said,
  // when the store cannot answer the request at all (its server cannot be
  // reached), so that no listing is written rather than one of zeros.
  virtual bool Ready(const Request& /*request*/, Complaints& /*say*/) { return true; }

  // The figures of `user`'s mailbox for `request`: the user EachUser is
  // handing over now, after Ready(request) said true. False when they cannot be had whole: the
  // mailbox is then left out of the listing.
  virtual bool Count(const User& user, const Request& request, Figures& figures,
                     Complaints& say) = 0;

  // Said once every mailbox has been counted: what the request as a whole
  // tells of the store (a folder that no mailbox holds, say).
  virtual void Counted(const Request& /*request*/, Complaints& /*say*/) {}

  // The address EXPORT lists `user` under.
  virtual std::string AddressOf(const User& user) const = 0;

  // The user a message's "To: " name stands for.
  virtual Found Recipient(std::string_view name, User& user, Complaints& say) = 0;

  // Delivers `message` to each of `users`, the recipients found in the
  // order of the message's "To: " lines; true for each that got it from
  // this call. Each that did not is said as a problem, unless the store
  // holds that it had it already (a user named twice).
  virtual std::vector<bool> Deliver(const Message& message, const std::vector<User>& users,
                                    Complaints& say) = 0;

  // Where the store can tell a warned user more (details.h): the folders
  // of `user`'s mailbox with their figures, INBOX first; and the old
  // messages of the folder an age check is of (Figures' old, old_bytes,
  // oldest). False where it cannot, or is set not to; the warning then
  // goes without.
  virtual bool FoldersOf(const User& /*user*/, std::vector<FolderFigures>& /*folders*/,
                         Complaints& /*say*/) {
    return false;
  }
  virtual bool OldOf(const User& /*user*/, CheckKind /*check*/, long long /*days*/,
                     Figures& /*old*/, Complaints& /*say*/) {
    return false;
  }

  // The reminder pace (pace.h): the days within which a user is not
  // delivered the same kind of warning again; 0, warned every run.
  virtual long long RemindDays() const { return 0; }

  // The ledger of the pace, in its two parts (pace.h): OpenLedger locks it
  // against every other program of the store and gives its body ("" where
  // there is none yet; valid until the ledger is closed) and the entries
  // added since; AddToLedger adds `entries` (whole lines) after them, and
  // WriteLedger writes `text` as the whole ledger, nothing added since;
  // either unlocks it. False, with why said as a note, when it cannot be
  // had or written: what that costs (a warning sent as if there were no
  // pace, the pace not kept) is the program's to say.
  virtual bool OpenLedger(std::string_view& /*body*/, std::string& /*added*/, Complaints& /*say*/) {
    return false;
  }
  virtual bool AddToLedger(const std::string& /*entries*/, Complaints& /*say*/) { return false; }
  virtual bool WriteLedger(const std::string& /*text*/, Complaints& /*say*/) { return false; }

  // A dry run (protocol/files.h): from now on Deliver delivers nothing but
  // keeps each user's message, exactly as it would have delivered it, in
  // `directory` as DryRunMailName(`order`, login). False where the store
  // cannot (StoreKind::composes_dry_runs false).
  virtual bool KeepInsteadOfDelivering(const std::string& /*directory*/,
                                       const std::string& /*order*/) {
    return false;
  }
};

// How a store's programs behave where stores differ.
struct StoreKind {
  // Where the programs' complaints go (complaints.h).
  Channel complaints;
  // Whether a message one of whose files cannot be read is delivered
  // without it (the demo post office, as a DOS IMPORT would), or not at
  // all (a mail host: a warning without its text is no warning).
  bool deliver_without_missing_files;
  // Opens the store `call` names, checking its name and password; null,
  // with the problem said, when it cannot.
  std::unique_ptr<Store> (*open)(const Call& call, Complaints& say);
  // The manual page its programs' --help names.
  std::string_view manual;
  // The name its test sender is started by; "" for none.
  std::string_view test_sender = "";
  // Whether its IMPORT composes a dry run's messages (KeepInsteadOfDelivering).
  bool composes_dry_runs = false;
};

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_STORE_H_
