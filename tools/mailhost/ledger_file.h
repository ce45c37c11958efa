// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_LEDGER_FILE_H_
#define KORVEL_TOOLS_MAILHOST_LEDGER_FILE_H_

// The reminder pace's ledger (common/pace.h) as files of the store: its
// body PATH, replaced whole, and the entries added since in PATH.added,
// each addition one write at its end, synced. Both are read as the
// store's other files are (system/files.h' ReadOwnFile); every program of
// the store that uses them first locks PATH.lock, waiting at most the
// store's timeout for another to finish.

#include <optional>
#include <string>
#include <string_view>

#include "system/files.h"

namespace korvel::tools::mailhost {

class LedgerFile {
 public:
  // Locks the ledger and reads it: "" for a part there is none of yet.
  // `added` ends at its last line end: an addition cut short by a crash
  // was never made, and goes with the next.
  bool Open(const std::string& path, int seconds, std::string_view& body, std::string& added,
            std::string& problem);
  // Adds `entries` (whole lines) to those added, then unlocks it.
  bool Add(const std::string& entries, std::string& problem);
  // Replaces the body whole with `text`, nothing added since, then
  // unlocks it.
  bool Replace(const std::string& text, std::string& problem);

 private:
  std::string path_;
  system::FileLock lock_;
  std::optional<system::MappedFile> body_;
  std::size_t added_size_ = 0;  // its whole lines
  bool added_cut_ = false;      // and something after them
};

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_LEDGER_FILE_H_
