// SPDX-License-Identifier: MIT
#ifndef KORVEL_PROTOCOL_IMPORT_STATUS_H_
#define KORVEL_PROTOCOL_IMPORT_STATUS_H_

// IMPORT's exit status, the whole of its answer to korvel (whose command
// line sends its output to NUL): written here once for both ends. A DOS
// IMPORT exits 0; a store's IMPORT says more.

namespace korvel::protocol {

enum ImportStatus : int {
  // Every recipient was delivered the message.
  kImportDelivered = 0,
  // Something asked was not done; the program named each part.
  kImportNotDone = 1,
  // Nothing was delivered and nothing failed: the reminder pace held the
  // warning back (its user was warned of the same within the pace).
  kImportHeldBack = 2,
  // Delivered, but the reminder pace could not be kept: its ledger could
  // not be read or written, so the next run may warn again too soon.
  kImportPaceNotKept = 3,
};

}  // namespace korvel::protocol

#endif  // KORVEL_PROTOCOL_IMPORT_STATUS_H_
