// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_DELIVERY_COMMAND_H_
#define KORVEL_TOOLS_MAILHOST_DELIVERY_COMMAND_H_

// The store's delivery command, the `deliver` setting: a program that
// delivers one message read on its standard input (say
// "/usr/lib/dovecot/dovecot-lda -d %u"). Its words are split at blanks
// and tabs; in each word %u stands for the login, %n for the login
// without its domain, %d for the domain and %% for a "%". It runs without
// a shell: no word of a login can become another command.

#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "common/users.h"

namespace korvel::tools::mailhost {

// The setting's words.
std::vector<std::string> ParseDeliveryCommand(std::string_view text);

// The command that delivers to `user`: `words` expanded.
std::vector<std::string> DeliveryCommandFor(const std::vector<std::string>& words, const User& user,
                                            std::string_view domain);

// Runs `command` (a program and its arguments) in a process group of its
// own with `message` on its standard input; delivered when it exits 0
// having read the message. Past `seconds` the group is killed and the
// problem is "no answer after N s"; one that exits 0 without reading a
// byte "read nothing".
bool DeliverByCommand(const std::vector<std::string>& command, const std::string& message,
                      int seconds, std::string& problem);

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_DELIVERY_COMMAND_H_
