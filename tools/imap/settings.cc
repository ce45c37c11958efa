// SPDX-License-Identifier: MIT
#include "imap/settings.h"

#include "mailhost/delivery_command.h"
#include "platform/dos_names.h"

namespace korvel::tools::imap {
namespace {

// The host of an imap:// or imaps:// URL, "" for none.
std::string HostOf(const std::string& url) {
  // Looks only for "://" and leaves the scheme itself to ServerUrlProblem.
  std::size_t start = url.find("://");
  if (start == std::string::npos) return "";
  std::string rest = url.substr(start + 3);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty()) return "";
  // An IPv6 address has colons of its own, so it is taken from between its brackets: "[::1]:993"
  // gives "::1". Without the closing bracket there is no host.
  if (rest[0] == '[') {
    std::size_t close = rest.find(']');
    return close == std::string::npos ? "" : rest.substr(1, close - 1);
  }
  // Cuts at the first colon, so "mail:993" gives "mail"; without a port the whole rest is the
  // host.
  return rest.substr(0, rest.find(':'));
}

}  // namespace

// Checks in order the scheme, the host and then the characters of what follows the scheme, and
// gives the first thing found wrong.
std::string ServerUrlProblem(const std::string& url) {
  const bool secure = url.rfind("imaps://", 0) == 0;
  if (!secure && url.rfind("imap://", 0) != 0) return "not an imaps:// or imap:// address";
  std::string rest = url.substr(secure ? 8 : 7);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (HostOf(url).empty()) return "no host";
  for (char c : rest) {
    if (c == '/' || c == '?' || c == '#' || c == '@' || static_cast<unsigned char>(c) <= ' ') {
      return "a host and port only, no path, user or query";
    }
  }
  return "";
}

bool LoopbackServer(const std::string& url) {
  const std::string host = HostOf(url);
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool ParseStoreSettings(std::string_view text, StoreSettings& settings, std::string& error) {
  // Takes the keys of this store for ParseHostSettings. A known key with an unfit value fails its
  // branch's condition and falls to the last else, so it is refused just as an unknown key is.
  auto own = [&](const std::string& key, const std::string& value) {
    if (key == "SERVER") {
      settings.server = value;
    } else if (key == "ADMIN") {
      settings.admin = value;
    } else if (key == "PASSWORD") {
      settings.password = value;
    } else if (key == "CA") {
      settings.ca = value;
    } else if (key == "AS_USER" && (SameDosName(value, "authzid") || SameDosName(value, "master") ||
                                    SameDosName(value, "none"))) {
      // The condition above let through only three words, so what is neither of the first two is
      // "none".
      settings.as_user = SameDosName(value, "authzid")  ? AsUser::kAuthzid
                         : SameDosName(value, "master") ? AsUser::kMaster
                                                        : AsUser::kNone;
    } else if (key == "MASTER_SEPARATOR" && value.size() == 1) {
      settings.master_separator = value;
    } else if (key == "USERS") {
      // The first word is the kind and everything after the first space is its argument, so a file
      // name may itself hold spaces.
      const std::string_view kind = std::string_view(value).substr(0, value.find(' '));
      const std::string rest =
          value.find(' ') == std::string::npos ? "" : value.substr(value.find(' ') + 1);
      // "list" takes no argument, while "passwd" and "command" need one; any other form is
      // refused.
      if (SameDosName(kind, "list") && rest.empty()) {
        settings.users = UserSource::kList;
      } else if (SameDosName(kind, "passwd") && !rest.empty()) {
        settings.users = UserSource::kPasswd;
        settings.users_file = rest;
      } else if (SameDosName(kind, "command") && !mailhost::ParseDeliveryCommand(rest).empty()) {
        settings.users = UserSource::kCommand;
        settings.users_command = mailhost::ParseDeliveryCommand(rest);
      } else {
        return false;
      }
    } else if (key == "NAMES") {
      settings.names = value;
    } else if (key == "AGE" && (SameDosName(value, "date") || SameDosName(value, "saved") ||
                                SameDosName(value, "sent"))) {
      settings.age = SameDosName(value, "date")    ? Age::kDate
                     : SameDosName(value, "saved") ? Age::kSaved
                                                   : Age::kSent;
    } else if (key == "LMTP") {
      settings.lmtp = value;
    } else if (long long count = 0; key == "CONNECTIONS" && mailhost::IdNumber(value, count) &&
                                    count >= 1 && count <= 64) {
      settings.connections = static_cast<int>(count);
    } else {
      return false;
    }
    return true;
  };
  // The required settings and the URL are checked only after the whole text is read, so the order
  // of the lines does not matter. `settings` may already be partly filled when this returns false.
  if (!mailhost::ParseHostSettings(text, settings, own, error)) return false;
  if (settings.server.empty() || settings.admin.empty()) {
    error = "the settings name no server and administrator (server =, admin =)";
    return false;
  }
  if (std::string why = ServerUrlProblem(settings.server); !why.empty()) {
    error = "server = " + settings.server + ": " + why;
    return false;
  }
  return true;
}

}  // namespace korvel::tools::imap
