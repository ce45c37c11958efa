// SPDX-License-Identifier: MIT
#include "mailhost/ledger_file.h"

namespace korvel::tools::mailhost {
namespace {

const char kAdded[] = ".added";

}  // namespace

bool LedgerFile::Open(const std::string& path, int seconds, std::string_view& body,
                      std::string& added, std::string& problem) {
  path_ = path;
  body = {};
  added.clear();
  added_size_ = 0;
  added_cut_ = false;
  body_.reset();
  if (!lock_.Take(path + ".lock", seconds, problem)) return false;
  if (!system::Missing(path) && !body_.emplace().Open(path, system::FileRule::kSetting, problem)) {
    // An empty body maps to nothing: it is an empty ledger where the
    // checks pass.
    std::string none;
    if (!system::ReadOwnFile(path, system::FileRule::kSetting, none, problem) || !none.empty()) {
      lock_ = system::FileLock();
      return false;
    }
  }
  if (body_) body = body_->bytes();
  const std::string more = path + kAdded;
  if (!system::Missing(more) &&
      !system::ReadOwnFile(more, system::FileRule::kSetting, added, problem)) {
    lock_ = system::FileLock();
    return false;
  }
  const std::size_t end = added.rfind('\n');
  added_size_ = end == std::string::npos ? 0 : end + 1;
  added_cut_ = added_size_ < added.size();
  added.resize(added_size_);
  return true;
}

bool LedgerFile::Add(const std::string& entries, std::string& problem) {
  const std::string more = path_ + kAdded;
  bool written = true;
  if (!entries.empty() || added_cut_) {
    system::Descriptor file;
    // What a crash cut short goes first; the entries in one write.
    written = system::OpenOwnFile(more, system::FileRule::kSetting, file, problem,
                                  system::FileUse::kAdd) &&
              system::AddToFile(file, more, entries, added_cut_ ? &added_size_ : nullptr, problem);
  }
  body_.reset();
  lock_ = system::FileLock();
  return written;
}

bool LedgerFile::Replace(const std::string& text, std::string& problem) {
  system::NewFile fresh;
  bool written = fresh.Begin(path_, problem) && (fresh.Write(text), fresh.Commit(problem));
  // The body holds every entry now: those added go, or would be added twice
  // (which is harmless: the later of two holds).
  const std::string more = path_ + kAdded;
  written = written && system::RemoveFile(more, problem);
  body_.reset();
  lock_ = system::FileLock();
  return written;
}

}  // namespace korvel::tools::mailhost
