// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILDIR_DELIVERY_H_
#define KORVEL_TOOLS_MAILDIR_DELIVERY_H_

// Delivering a message into a user's Maildir, by the Maildir rules.

#include <string>

namespace korvel::tools::maildir {

// Who a delivered file and a made directory belong to when the program
// runs as root; -1 leaves it as made.
struct Owner {
  long long uid = -1, gid = -1;
};

// Delivers `message` into `maildir`, a path below `boundary`: written
// whole into tmp/ under a name unique to this host, process and moment,
// synced, then linked into new/ and removed from tmp/. Every directory on
// the way is reached as disk.h reaches them, no link followed. A missing
// directory on the way is made, owned by `owner`; a missing Maildir is
// made whole under a temporary name beside it and renamed into place, so
// that no Maildir is ever left half made. A delivered file belongs to the
// Maildir's owner. Files that have lain in tmp/ for more than 36 hours
// (killed deliveries) are removed first. On any failure (a full disk
// included) nothing is left in tmp/ or new/, and `problem` says why.
bool DeliverIntoMaildir(const std::string& boundary, const std::string& maildir,
                        const std::string& message, Owner owner, std::string& problem);

}  // namespace korvel::tools::maildir

#endif  // KORVEL_TOOLS_MAILDIR_DELIVERY_H_
