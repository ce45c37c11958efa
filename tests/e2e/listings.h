// SPDX-License-Identifier: MIT
#ifndef KORVEL_TESTS_E2E_LISTINGS_H_
#define KORVEL_TESTS_E2E_LISTINGS_H_

#include <string>
#include <vector>

#include "scratch_dir.h"

namespace korvel::e2e {

// Inputs that more than one suite hands the program: a settings file whose
// password is Topsecret, CHKSTAT listings of one mailbox, and a run whose
// COMSPEC only logs the lines it is given.
inline const std::string kSettings =
    "PONAME = Main\r\nPOPATH = M:\\CCDATA\r\nPOPASS = Topsecret\r\n[KORVEL.EXE]\r\n"
    "ADMIN1 = Pat Merriman\r\nADMIN2 =\r\nADMIN3 =\r\nADMIN4 =\r\n"
    "MAILBOXSIZELIMIT = 2000\r\nMSGLOGDAYS = 10\r\nTRASHDAYS = 7\r\n";

inline const std::string kSizeHeader =
    "Mailbox Name              Messages  Not Shared     Shared     Total";

// A row with its total in columns 62 to 71.
inline std::string SizeRow(std::string name, const std::string& bytes) {
  name.resize(20, ' ');
  return name + std::string(41, ' ') + std::string(10 - bytes.size(), ' ') + bytes;
}

inline std::string SizeListing(const std::string& row) {
  return "CHKSTAT 5.0\r\n" + kSizeHeader + "\r\n----\r\n" + row + "\r\n" +
         SizeRow("Subtotal", "1") + "\r\n";
}

// `text` with its first, or every, `from` replaced by `to`.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

inline std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

inline const std::string kAgedHeader =
    "Mailbox Name        Total Msgs  Old Msgs       Bytes   Old Msgs";

// A row of an age listing with `count` old messages in the header's last
// column.
inline std::string AgedRow(std::string name, const std::string& count) {
  name.resize(kAgedHeader.size(), ' ');
  name.replace(kAgedHeader.size() - count.size(), count.size(), count);
  return name;
}

// A message-log listing of one mailbox with `count` old messages.
inline std::string MsgLogListing(const std::string& name, const std::string& count) {
  return "CHKSTAT 5.0\r\n\r\n" + kAgedHeader + "\r\n----\r\n----\r\n" + AgedRow(name, count) +
         "\r\nSubtotal\r\n(end)\r\n";
}

// The files a check run leaves that the program itself writes.
inline const char* const kWrittenFiles[] = {"MAILBOX.RPT", "KV_USER.RPT", "ADMIN.RPT",
                                            "MSGLOG.RPT",  "UMSGLOG.RPT", "TRSHLOG.RPT",
                                            "TRASHLOG.RPT"};

inline RunResult LoggedRun(const ScratchDir& dir, const std::vector<std::string>& args) {
  return RunKorvel(dir, args, "", {{"COMSPEC", FakeComspec(dir, false)}});
}

}  // namespace korvel::e2e

#endif  // KORVEL_TESTS_E2E_LISTINGS_H_
