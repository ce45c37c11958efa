// SPDX-License-Identifier: MIT
#include "mailhost/host_store.h"

#include "mailhost/secret.h"
#include "platform/dos_names.h"
#include "system/files.h"

namespace korvel::tools::mailhost {

std::string HostStore::FromRoot(const std::string& path) const {
  return !path.empty() && path[0] == '/' ? path : root_ + "/" + path;
}

bool HostStore::OpenLedger(std::string& text, Complaints& say) {
  std::string problem;
  const std::string path = host_->ledger_given ? FromRoot(host_->ledger) : host_->ledger;
  if (ledger_.Open(path, host_->timeout, text, problem)) return true;
  say.Note(problem);
  return false;
}

bool HostStore::CloseLedger(const std::string& text, Complaints& say) {
  std::string problem;
  if (ledger_.Replace(text, problem)) return true;
  say.Note(problem);
  return false;
}

void HostStore::SayNoFolderFound(const Request& request, std::string_view mailboxes,
                                 Complaints& say) const {
  const std::vector<std::string>& names = FolderNames(request.kind);
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  say.Problem("no " + std::string(mailboxes) + " holds a folder named " + list + "; set " +
              std::string(protocol::WordsOf(request.kind).folder_setting) + " =");
}

bool HostStore::OpenHost(const Call& call, std::string_view file, std::string_view kind,
                         HostSettings& settings,
                         const std::function<bool(std::string_view, std::string&)>& parse,
                         Complaints& say) {
  host_ = &settings;
  std::string root = call.path;
  for (char& c : root) {
    if (c == '\\') c = '/';
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  root_ = system::FindWithoutCase(root);
  std::string text, problem;
  const std::string conf = root_ + "/" + std::string(file);
  // The settings say what runs and where mail goes, the secret lets the
  // programs in.
  if (!system::ReadOwnFile(conf, system::FileRule::kSetting, text, problem)) {
    say.Problem("no " + std::string(kind) + " at " + call.path + " (" + problem + ")");
    return false;
  }
  if (!parse(text, problem)) {
    say.Problem(conf + ": " + problem);
    return false;
  }
  std::string secret;
  if (!system::ReadOwnFile(FromRoot(settings.secret), system::FileRule::kSecret, secret, problem)) {
    say.Problem(problem);
    return false;
  }
  // The same answer for a wrong domain as for a wrong password.
  if (!SameDosName(settings.domain, call.post_office) ||
      !SecretMatches(secret.substr(0, secret.find('\n')), call.password)) {
    say.Problem("invalid post office name or password");
    return false;
  }
  return true;
}

}  // namespace korvel::tools::mailhost
