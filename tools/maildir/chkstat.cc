// CHKSTAT for a Maildir store.
//   CHKSTAT domain password root MESSAGES/ALL
//       every mailbox: its messages and their size over all its folders
//   CHKSTAT domain password root MESSAGES/MSGLOG/DAYS/n
//   CHKSTAT domain password root MESSAGES/TRASHFOLD/DAYS/n
//       per mailbox, the messages of its Sent or Trash folder and how many
//       were modified (IMAP's internal date) more than n days ago
// Each user of the user directory is one mailbox, listed under its listed
// name, in the order of the directory. A mailbox whose Maildir is broken
// or cannot be read is left out of the listing and named on standard
// error; the exit status is then 1, as it is when something was not
// counted or the listing could not be written whole. A message named
// outside the Maildir rules is counted and named; it changes no status.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "common/listing.h"
#include "maildir/maildir.h"
#include "maildir/open_store.h"
#include "platform/dos_names.h"
#include "platform/system.h"

namespace korvel::tools {
namespace {

// The days of the request, "n" as korvel passes the settings' text: a
// decimal number, blanks around it allowed, held to a range the clock
// can take.
bool Days(const std::string& text, long long& days) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) return false;
  bool negative = text[at] == '-';
  if (negative || text[at] == '+') ++at;
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
  days = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    days = std::min(days * 10 + (text[at] - '0'), 1000000LL);
  }
  if (text.find_first_not_of(' ', at) != std::string::npos) return false;
  if (negative) days = -days;
  return true;
}

int List(const Store& store, const std::string& request) {
  const std::string msglog = "MESSAGES/MSGLOG/DAYS/", trash = "MESSAGES/TRASHFOLD/DAYS/";
  bool all = request == "MESSAGES/ALL";
  bool in_trash = request.rfind(trash, 0) == 0;
  long long days = 0;
  if (!all && !((request.rfind(msglog, 0) == 0 && Days(request.substr(msglog.size()), days)) ||
                (in_trash && Days(request.substr(trash.size()), days)))) {
    Complain("CHKSTAT", "unknown request " + request);
    return 1;
  }
  std::time_t old_before = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  const std::string& office = store.settings.domain;
  std::optional<SizeListing> sizes;
  std::optional<AgeListing> ages;
  if (all) {
    sizes.emplace(office);
  } else {
    ages.emplace(office, in_trash, days);
  }
  bool troubled = store.troubled;
  // One walk for all users whose mail lies below the same directory.
  std::optional<MaildirWalk> walks;
  std::string boundary;
  // Whether any Maildir holds the folder asked for, under any of its names.
  bool any_maildir = false, any_folder = false;
  for (const User& user : store.users) {
    if (!walks || store.BoundaryOf(user) != boundary) {
      boundary = store.BoundaryOf(user);
      walks.emplace(boundary);
    }
    MaildirWalk& walk = *walks;
    std::string maildir = store.MaildirOf(user), problem;
    std::vector<std::string> problems, notes;
    FolderCount count;
    bool sound = true;
    switch (walk.Check(maildir, problem)) {
      case MaildirWalk::State::kAbsent:
        break;
      case MaildirWalk::State::kBroken:
        problems.push_back(problem);
        sound = false;
        break;
      case MaildirWalk::State::kSound:
        any_maildir = true;
        if (all) {
          for (const std::string& folder : walk.Folders(store.settings.fs_layout, notes)) {
            sound = walk.Count(folder, nullptr, count, problems, notes) && sound;
          }
        } else {
          bool found = false;
          std::string folder =
              walk.FindFolder(in_trash ? store.settings.trash : store.settings.sent,
                              store.settings.fs_layout, found);
          any_folder = any_folder || found;
          if (found) sound = walk.Count(folder, &old_before, count, problems, notes);
        }
    }
    for (const std::string& line : notes) Complain("CHKSTAT", line);
    for (const std::string& line : problems) Complain("CHKSTAT", line);
    troubled = troubled || !problems.empty();
    if (!sound) {
      Complain("CHKSTAT", "the mailbox of " + user.login + " is left out of the listing");
      continue;
    }
    if (sizes) sizes->Row(user.listed, count.messages, count.bytes, 0);
    if (ages) ages->Row(user.listed, count.messages, count.old, count.bytes);
  }
  // A folder that no Maildir holds is more likely a name the settings miss
  // than a store where nobody keeps one.
  if (ages && any_maildir && !any_folder) {
    const std::vector<std::string>& names = in_trash ? store.settings.trash : store.settings.sent;
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
      list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    Complain("CHKSTAT", "no Maildir holds a folder named " + list + "; set " +
                            (in_trash ? "trash" : "sent") + " =");
    troubled = true;
  }
  bool whole = sizes ? sizes->Finish() : ages->Finish();
  return whole && !troubled ? 0 : 1;
}

}  // namespace
}  // namespace korvel::tools

int main(int argc, char** argv) {
  korvel::ReadyStandardStreams();  // the listing ends its lines itself
  using namespace korvel::tools;
  std::optional<Store> store = OpenStore("CHKSTAT", argc, argv);
  if (!store) return 1;
  // The days may have been split off at a blank by the interpreter.
  std::string request;
  for (int i = 4; i < argc; ++i) request += (i > 4 ? " " : "") + std::string(argv[i]);
  return List(*store, korvel::DosUpper(request));
}
