/*
 * Opens a store in steps where each needs the one before: the root from the command line, the
 * settings in the root, the secret those settings name, and the user directory only once domain
 * and password both match. A step that fails says so through Complain and yields nothing, while
 * bad user lines are reported and leave the store usable. The path methods work from the root and
 * settings OpenStore has filled in, so they mean nothing on a Store that was not opened.
 */
#include "maildir/open_store.h"

#include <cstdio>

#include "maildir/maildir.h"
#include "maildir/secret.h"
#include "platform/dos_names.h"

namespace korvel::tools {

namespace {

// `text` with each control byte as \xNN.
std::string Quoted(std::string_view text) {
  std::string quoted;
  // The byte must be unsigned: where char is signed, a byte of 128 or more would be negative,
  // count as below 32 and index kDigits out of range. As it is, UTF-8 passes unchanged and ESC
  // (27) becomes \x1b.
  for (unsigned char c : text) {
    if (c < 32 || c == 127) {
      static constexpr char kDigits[] = "0123456789abcdef";
      quoted += "\\x";
      quoted += kDigits[c >> 4];
      quoted += kDigits[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted;
}

}  // namespace

void Complain(const std::string& program, const std::string& what) {
  // The newline joins after quoting, or it would itself be written as \x0a.
  std::string line = program + ": " + Quoted(what) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string Store::FromRoot(const std::string& path) const {
  return !path.empty() && path[0] == '/' ? path : root + "/" + path;
}

std::string Store::BoundaryOf(const User& user) const {
  // A mail pattern that starts with "%h" puts the boundary at the user's home; with no home given
  // it falls back to the root.
  return settings.mail.rfind("%h", 0) == 0 && !user.home.empty() ? user.home : root;
}

std::string Store::MaildirOf(const User& user) const {
  std::string path = MailDirectoryOf(settings, user);
  // With "%n/Maildir", user ann and root /srv/mail this gives /srv/mail/ann/Maildir; a "%h"
  // pattern starts from the home and is not put under the root.
  return settings.mail.rfind("%h", 0) == 0 ? path : FromRoot(path);
}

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
  // Each of these files says what runs and where mail goes, or lets the
  // programs in: read through one descriptor after checking, on it, that
  // no one but this user or root can have changed it.
  if (!ReadOwnFile(conf, FileRule::kSetting, text, problem)) {
    Complain(program, "no Maildir store at " + std::string(argv[3]) + " (" + problem + ")");
    return std::nullopt;
  }
  if (!ParseStoreSettings(text, store.settings, problem)) {
    Complain(program, conf + ": " + problem);
    return std::nullopt;
  }
  // Only the first line of this file is compared below, since the secret is stored with a newline
  // after it.
  std::string secret_path = store.FromRoot(store.settings.secret), secret;
  if (!ReadOwnFile(secret_path, FileRule::kSecret, secret, problem)) {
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
  if (!ReadOwnFile(users_path, FileRule::kSetting, text, problem)) {
    Complain(program, "the user directory cannot be read: " + problem);
    return std::nullopt;
  }
  if (!with_users) {
    // The text is moved, not parsed, so users stays empty and troubled stays false on this path.
    store.directory = std::move(text);
    return store;
  }
  std::vector<std::string> problems;
  store.users = ParseUserDirectory(text, store.settings.domain, problems);
  // Needs the whole list at once, as a listed name depends on who else shares its column. It may
  // drop users, adding to the same problems.
  AssignListedNames(store.users, &problems);
  for (const std::string& line : problems) Complain(program, users_path + ": " + line);
  store.troubled = !problems.empty();
  return store;
}

}  // namespace korvel::tools
