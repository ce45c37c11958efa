// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILDIR_MAILDIR_STORE_H_
#define KORVEL_TOOLS_MAILDIR_MAILDIR_STORE_H_

// A Maildir store as korvel's post-office programs see it: a root (the
// data path, POPATH, found whatever the case korvel gives it in), its
// settings (settings.h), the mail host's user directory (passwd_file.h)
// and each user's Maildir (mail_location.h).
//
// Opening it checks everything before any mail is read: the settings must
// name the domain (compared without regard to case); the password must
// match the store's secret, whose file must be an ordinary file that no
// one but its owner may read or write (mode 0600 or 0400); the settings
// file and the user directory (they name the command IMPORT runs and
// where mail goes) must belong to this user or root and be writable by
// their owner alone. Each is read as system/files.h's ReadOwnFile reads.
//
// CHKSTAT: each user of the user directory is one mailbox, in the order
// of the directory. Its sizes are those of every folder; its ages, those
// of the first of the `sent` or `trash` names its Maildir holds, a message
// old when modified (IMAP's internal date) more than the days ago. A
// Maildir that is broken or cannot be read leaves its mailbox out; a
// message named outside the Maildir rules is counted and named.
// IMPORT: one Internet message (mail_message.h) to each user named, into
// the user's Maildir or through the delivery command; a user named twice
// gets one copy. A failed delivery leaves nothing behind.

#include "common/store.h"

namespace korvel::tools::maildir {

extern const StoreKind kMaildirStore;

}  // namespace korvel::tools::maildir

#endif  // KORVEL_TOOLS_MAILDIR_MAILDIR_STORE_H_
