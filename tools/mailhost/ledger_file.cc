// SPDX-License-Identifier: MIT
#include "mailhost/ledger_file.h"

namespace korvel::tools::mailhost {

bool LedgerFile::Open(const std::string& path, int seconds, std::string& text,
                      std::string& problem) {
  path_ = path;
  if (!lock_.Take(path + ".lock", seconds, problem)) return false;
  text.clear();
  if (system::Missing(path)) return true;
  if (system::ReadOwnFile(path, system::FileRule::kSetting, text, problem)) return true;
  lock_ = system::FileLock();
  return false;
}

bool LedgerFile::Replace(const std::string& text, std::string& problem) {
  system::NewFile fresh;
  const bool written = fresh.Begin(path_, problem) && (fresh.Write(text), fresh.Commit(problem));
  lock_ = system::FileLock();
  return written;
}

}  // namespace korvel::tools::mailhost
