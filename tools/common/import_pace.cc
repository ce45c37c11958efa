// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>

#include "common/pace.h"
#include "common/program_verbs.h"
#include "platform/dos_names.h"
#include "protocol/checks.h"
#include "protocol/import_status.h"

namespace korvel::tools {

// A user warning to each of `users`, each with what the store can tell
// that user after korvel's text.
std::vector<bool> DeliverWarning(Store& store, const Message& message, CheckKind check,
                                 const std::vector<User>& users, Complaints& say) {
  std::vector<bool> done;
  std::vector<std::string> seen;
  for (const User& user : users) {
    // A user named twice is warned once.
    bool again = std::any_of(seen.begin(), seen.end(), [&](const std::string& login) {
      return SameDosName(login, user.login);
    });
    seen.push_back(user.login);
    if (again) {
      done.push_back(false);
      continue;
    }
    Message own = message;
    if (check == CheckKind::kSize) {
      std::vector<FolderFigures> folders;
      if (store.FoldersOf(user, folders, say)) own.details = WhereTheSpaceWent(folders);
    } else {
      // The days, from the subject as korvel composed it.
      auto figures = protocol::ReadWarningSubject(check, message.file.subject);
      Figures old;
      if (figures && store.OldOf(user, check, figures->limit, old, say)) {
        own.details = OldMessagesText(check, figures->limit, old);
      }
    }
    std::vector<bool> one = store.Deliver(own, {user}, say);
    done.push_back(!one.empty() && one.front());
  }
  return done;
}

// Delivers to `users`, at the store's pace for a user warning: a user
// warned of the same kind within the pace is held back and said. A
// warning lost is worse than one sent twice: where the pace's ledger
// cannot be had the warning goes as if there were no pace.
Outcome Delivered(Store& store, const Call& call, const Message& message,
                  const std::vector<User>& users, Complaints& say) {
  const std::optional<CheckKind> warning = WarningOf(call.file, message.file);
  const long long days = store.RemindDays();
  auto count = [](const std::vector<bool>& done) {
    return static_cast<std::size_t>(std::count(done.begin(), done.end(), true));
  };
  Outcome outcome;
  if (!warning) {
    outcome.delivered = count(store.Deliver(message, users, say));
    return outcome;
  }
  if (days <= 0) {
    outcome.delivered = count(DeliverWarning(store, message, *warning, users, say));
    return outcome;
  }
  std::string_view body;
  std::string added;
  if (!store.OpenLedger(body, added, say)) {
    say.Note("the reminder pace could not be kept; delivered as if it were 0");
    outcome.delivered = count(DeliverWarning(store, message, *warning, users, say));
    outcome.pace_kept = false;
    return outcome;
  }
  // Each user's last delivery looked up; the ledger read whole only where
  // it is to be written whole: none yet, grown past its body, or damaged
  // where read.
  const LedgerView view(body, added);
  std::vector<std::optional<std::int64_t>> last(users.size());
  bool whole = (body.empty() && added.empty()) || view.Outgrown();
  for (std::size_t i = 0; i < users.size() && !whole; ++i) {
    whole = !view.LastDelivered(users[i].login, *warning, last[i]);
  }
  Ledger ledger;
  if (whole) {
    std::string problem;
    if (!ledger.Read(body, problem) || !ledger.Add(added, problem)) {
      say.Note("the ledger of the reminder pace is damaged (" + problem + "); taken as empty");
    }
    for (std::size_t i = 0; i < users.size(); ++i) {
      last[i] = ledger.LastDelivered(users[i].login, *warning);
    }
  }
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  std::string entries;
  std::vector<User> due;
  for (std::size_t i = 0; i < users.size(); ++i) {
    const User& user = users[i];
    if (last[i] && *last[i] <= now && now - *last[i] < days * 86400) {
      std::string why = HeldBackWords(*last[i], now);
      say.Note(user.login + ": " + why);
      ledger.Held(user.login, *warning, now, why);
      entries += Ledger::Line(user.login, *warning, now, why);
      ++outcome.held;
    } else {
      due.push_back(user);
    }
  }
  std::vector<bool> done = DeliverWarning(store, message, *warning, due, say);
  for (std::size_t i = 0; i < due.size() && i < done.size(); ++i) {
    if (!done[i]) continue;
    ledger.Delivered(due[i].login, *warning, now);
    entries += Ledger::Line(due[i].login, *warning, now, "delivered");
  }
  if (!(whole ? store.WriteLedger(ledger.Text(now, days), say) : store.AddToLedger(entries, say))) {
    say.Note("the reminder pace could not be kept: its ledger was not written");
    outcome.pace_kept = false;
  }
  outcome.delivered = count(done);
  return outcome;
}

// IMPORT's exit status (protocol/import_status.h).
int ImportStatus(const Outcome& outcome, const Complaints& say) {
  if (say.troubled()) return protocol::kImportNotDone;
  if (!outcome.pace_kept) return protocol::kImportPaceNotKept;
  if (outcome.held > 0 && outcome.delivered == 0) return protocol::kImportHeldBack;
  return protocol::kImportDelivered;
}

}  // namespace korvel::tools
