#include "maildir/open_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "maildir/maildir.h"
#include "maildir/secret.h"
#include "platform/dos_names.h"

namespace korvel::tools {

void Complain(const std::string& program, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), what.c_str());
}

std::string Store::FromRoot(const std::string& path) const {
  return !path.empty() && path[0] == '/' ? path : root + "/" + path;
}

std::string Store::BoundaryOf(const User& user) const {
  return settings.mail.rfind("%h", 0) == 0 && !user.home.empty() ? user.home : root;
}

std::string Store::MaildirOf(const User& user) const {
  std::string path = MailDirectoryOf(settings, user);
  return settings.mail.rfind("%h", 0) == 0 ? path : FromRoot(path);
}

namespace {

// A file that says what runs and where mail goes: only its owner may
// change it, and its owner is this user or root. Else a user who could
// write it would choose the command a root IMPORT runs.
bool Trusted(const std::string& path, std::string& problem) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return true;  // the read says why
  if ((info.st_mode & 0022) == 0 && (info.st_uid == geteuid() || info.st_uid == 0)) return true;
  problem = path +
            ": may be changed by others; it must belong to this user or root, "
            "writable by its owner alone";
  return false;
}

}  // namespace

std::optional<Store> OpenStore(const std::string& program, int argc, char** argv, bool with_users) {
  if (argc < 4) {
    Complain(program, "usage: " + program + " domain password store ...");
    return std::nullopt;
  }
  Store store;
  std::string root = argv[3];
  for (char& c : root) {
    if (c == '\\') c = '/';
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  store.root = FindWithoutCase(root);
  std::string text, problem;
  std::string conf = store.root + "/" + std::string(kStoreSettingsFile);
  if (!Trusted(conf, problem)) {
    Complain(program, problem);
    return std::nullopt;
  }
  if (!ReadWholeFile(conf, false, text, problem)) {
    Complain(program, "no Maildir store at " + std::string(argv[3]) + " (" + problem + ")");
    return std::nullopt;
  }
  if (!ParseStoreSettings(text, store.settings, problem)) {
    Complain(program, conf + ": " + problem);
    return std::nullopt;
  }
  std::string secret_path = store.FromRoot(store.settings.secret), secret;
  struct stat info;
  if (lstat(secret_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    Complain(program, secret_path + ": the store's secret is missing or not an ordinary file");
    return std::nullopt;
  }
  if ((info.st_mode & 0077) != 0 || (info.st_uid != geteuid() && info.st_uid != 0)) {
    Complain(program, secret_path + ": the store's secret may be read or changed by others; " +
                          "it must belong to this user or root and have mode 0600");
    return std::nullopt;
  }
  if (!ReadWholeFile(secret_path, true, secret, problem)) {
    Complain(program, problem);
    return std::nullopt;
  }
  // The same answer for a wrong domain as for a wrong password.
  if (!SameDosName(store.settings.domain, argv[1]) ||
      !SecretMatches(secret.substr(0, secret.find('\n')), argv[2])) {
    Complain(program, "invalid post office name or password");
    return std::nullopt;
  }
  std::string users_path = store.FromRoot(store.settings.users);
  if (!Trusted(users_path, problem)) {
    Complain(program, problem);
    return std::nullopt;
  }
  if (!ReadWholeFile(users_path, false, text, problem)) {
    Complain(program, "the user directory cannot be read: " + problem);
    return std::nullopt;
  }
  if (!with_users) {
    store.directory = std::move(text);
    return store;
  }
  std::vector<std::string> problems;
  store.users = ParseUserDirectory(text, store.settings.domain, problems);
  for (const std::string& line : problems) Complain(program, users_path + ": " + line);
  store.troubled = !problems.empty();
  AssignListedNames(store.users);
  return store;
}

}  // namespace korvel::tools
