// SPDX-License-Identifier: MIT
// korvel-maildir-secret: makes the secret a store checks the post-office
// password against (mailhost/secret.h), for the Maildir and doveadm
// stores alike.
//   korvel-maildir-secret [--scheme sha512crypt|yescrypt] FILE
// On a terminal it asks for the password twice, not shown; else it reads
// the first line of standard input. The secret is the password in capitals
// hashed by the system's crypt(3), sha512crypt at 1,000 rounds unless
// asked (a store's programs check it once a start: about a fifth of a
// millisecond; yescrypt some twenty); FILE is made (or replaced) with
// mode 0600. The password is never written anywhere.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "mailhost/secret.h"
#include "system/files.h"
#include "system/terminal.h"

namespace {

constexpr char kUsage[] =
    "usage: korvel-maildir-secret [--scheme sha512crypt|yescrypt] FILE\n"
    "Writes the secret of a korvel store into FILE (mode 0600): the post-office\n"
    "password, asked on the terminal or read from standard input, hashed by\n"
    "crypt(3). See korvel-maildir(8).\n";

}  // namespace

int main(int argc, char** argv) {
  std::string prefix = "$6$", file;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--help" && argc == 2) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (word == "--version" && argc == 2) {
      std::puts("korvel-maildir-secret " KORVEL_VERSION);
      return 0;
    }
    if (word == "--scheme" && i + 1 < argc) {
      std::string scheme = argv[++i];
      if (scheme != "sha512crypt" && scheme != "yescrypt") {
        std::fprintf(stderr, "korvel-maildir-secret: no scheme %s\n", scheme.c_str());
        return 2;
      }
      prefix = scheme == "yescrypt" ? "$y$" : "$6$";
    } else if (file.empty() && !word.empty() && word[0] != '-') {
      file = word;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (file.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string password, again;
  if (!korvel::tools::system::ReadHiddenLine("Password: ", password) || password.empty()) {
    std::fprintf(stderr, "korvel-maildir-secret: no password given\n");
    return 1;
  }
  if (korvel::tools::system::InputIsTerminal() &&
      (!korvel::tools::system::ReadHiddenLine("The same again: ", again) || again != password)) {
    std::fprintf(stderr, "korvel-maildir-secret: the two passwords differ; nothing written\n");
    return 1;
  }
  std::string problem;
  std::string line = korvel::tools::mailhost::MakeSecret(
      password, prefix, problem, prefix == "$6$" ? korvel::tools::mailhost::kMadeRounds : 0);
  if (line.empty()) {
    std::fprintf(stderr, "korvel-maildir-secret: %s\n", problem.c_str());
    return 1;
  }
  korvel::tools::system::NewFile secret;
  if (!secret.Begin(file, problem) || (secret.Write(line + "\n"), !secret.Commit(problem))) {
    std::fprintf(stderr, "korvel-maildir-secret: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}
