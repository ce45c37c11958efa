// SPDX-License-Identifier: MIT
#ifndef KORVEL_POSTOFFICE_TEST_POST_OFFICE_H_
#define KORVEL_POSTOFFICE_TEST_POST_OFFICE_H_

#include "settings/settings.h"

namespace korvel {

// The post office of the tests: MAIN, password SECRET, path M:\CCDATA.
inline Settings PostOffice() {
  Settings s;
  s.PoName = "MAIN";
  s.PoPass = "SECRET";
  s.PoPath = "M:\\CCDATA";
  return s;
}

}  // namespace korvel

#endif  // KORVEL_POSTOFFICE_TEST_POST_OFFICE_H_
