// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_DOVEADM_SETTINGS_H_
#define KORVEL_TOOLS_DOVEADM_SETTINGS_H_

// The settings of a store reached through Dovecot's doveadm,
// korvel-doveadm.conf in the directory POPATH names: those of every mail
// host's store (mailhost/host_settings.h; the secret by default
// "korvel-doveadm.secret" in that directory, the ledger
// "korvel-doveadm.ledger" in the working directory), and
//   doveadm    the doveadm command: its words split at blanks and tabs,
//              run without a shell; default "doveadm" (say "doveadm -c
//              /etc/dovecot/dovecot.conf", "docker exec -i mailcow-dovecot
//              doveadm" or "ssh -T mail1 doveadm")
//   name       the userdb field that holds a user's full name (say
//              "korvel_name"); read for every user
//   passwd     else a passwd-file whose gecos holds the full names (the
//              userdb's own, where it is one)
//   api        else Dovecot's doveadm HTTP API, its URL (say
//              "http://mail1:8080/doveadm/v1"), for a korvel that runs on
//              another machine than the mail servers; "" (the default):
//              the doveadm command
//              over https, or http to a loopback address only: the key
//              must cross no network in clear
//   api_key    the file of the API key (doveadm_api_key), readable by its
//              owner alone; default "korvel-doveadm.key" in that directory
//   api_proxy  an HTTP proxy for the API; "" (the default): none, whatever
//              the environment names
//   api_ca     a CA file to check the API's certificate by (a private
//              CA), from that directory; "" (the default): the system's
//   age        "date" (the default): a message is old by the date it
//              arrived (IMAP's internal date); "saved": by the date Dovecot
//              saved it, the clock its autoexpunge deletes by

#include <string>
#include <string_view>
#include <vector>

#include "mailhost/host_settings.h"

namespace korvel::tools::doveadm {

constexpr std::string_view kStoreSettingsFile = "korvel-doveadm.conf";

struct StoreSettings : mailhost::HostSettings {
  StoreSettings() {
    secret = "korvel-doveadm.secret";
    ledger = "korvel-doveadm.ledger";
  }
  std::vector<std::string> doveadm = {"doveadm"};
  std::string api;
  std::string api_key = "korvel-doveadm.key";
  std::string api_proxy, api_ca;
  std::string name_field;
  std::string passwd;
  bool by_saved_date = false;
};

bool ParseStoreSettings(std::string_view text, StoreSettings& settings, std::string& error);

}  // namespace korvel::tools::doveadm

#endif  // KORVEL_TOOLS_DOVEADM_SETTINGS_H_
