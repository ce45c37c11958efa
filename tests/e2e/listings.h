#ifndef KORVEL_TESTS_E2E_LISTINGS_H_
#define KORVEL_TESTS_E2E_LISTINGS_H_

#include <string>

namespace korvel::e2e {

// Inputs that more than one suite hands the program: a settings file whose
// password is Topsecret, and a CHKSTAT size listing of one mailbox.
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

}  // namespace korvel::e2e

#endif  // KORVEL_TESTS_E2E_LISTINGS_H_
