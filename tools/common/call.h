// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_CALL_H_
#define KORVEL_TOOLS_COMMON_CALL_H_

// The command lines korvel gives the post-office programs, read once for
// every store:
//
//   CHKSTAT postoffice password path MESSAGES/ALL
//   CHKSTAT postoffice password path MESSAGES/MSGLOG/DAYS/n
//   CHKSTAT postoffice password path MESSAGES/TRASHFOLD/DAYS/n
//   EXPORT  postoffice password path @FILE DIRECTORY/LL/LR
//   IMPORT  postoffice password path @FILE
//
// The path is the store's (a DOS data path, a Maildir store's root); what
// follows it is read without regard to case, and the interpreter may have
// split the days off at a blank ("DAYS/ 7").

#include <optional>
#include <string>
#include <string_view>

#include "protocol/checks.h"

namespace korvel::tools {

enum class Program { kChkstat, kExport, kImport };

// "CHKSTAT", "EXPORT", "IMPORT": how a program names itself.
std::string_view NameOf(Program program);

// The check CHKSTAT is asked for: every mailbox's sizes (the size check),
// or the messages of one folder of each and how many of them are older
// than `days` (an age check's; a decimal number, blanks around it
// allowed, held to a million).
using protocol::CheckKind;
using protocol::Request;

struct Call {
  Program program = Program::kChkstat;
  std::string post_office, password, path;  // as given
  std::string rest;                // the words after the path, in capitals, one blank between
  std::optional<Request> request;  // CHKSTAT's, when `rest` is one
  std::string file;                // EXPORT's and IMPORT's @FILE, without the "@"; "" for none
};

// False, with the complaint, when the line is too short to name a post
// office; a request that is not one is left for the program to refuse
// once the store has been opened (a wrong password is said first).
bool ReadCall(Program program, int argc, char** argv, Call& call, std::string& problem);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_CALL_H_
