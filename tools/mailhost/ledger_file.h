// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_LEDGER_FILE_H_
#define KORVEL_TOOLS_MAILHOST_LEDGER_FILE_H_

// The reminder pace's ledger (common/pace.h) as a file of the store:
// PATH, read as the store's other files are (system/files.h' ReadOwnFile),
// and replaced whole; every program of the store that uses it first locks
// PATH.lock, waiting at most the store's timeout for another to finish.

#include <string>

#include "system/files.h"

namespace korvel::tools::mailhost {

class LedgerFile {
 public:
  // Locks the ledger and reads it: "" where there is none yet.
  bool Open(const std::string& path, int seconds, std::string& text, std::string& problem);
  // Replaces it whole with `text`, then unlocks it.
  bool Replace(const std::string& text, std::string& problem);

 private:
  std::string path_;
  system::FileLock lock_;
};

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_LEDGER_FILE_H_
