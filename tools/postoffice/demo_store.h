// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_POSTOFFICE_DEMO_STORE_H_
#define KORVEL_TOOLS_POSTOFFICE_DEMO_STORE_H_

// The demo post office that the stand-ins for the post office's programs
// work on, kept as one text file, POSTOFF.DAT, in the data path that every
// command names:
//
//   ; a remark
//   PONAME=MAIN
//   PASSWORD=EXAMPLE
//   USER=name|bytes not shared|bytes shared|message log ages|trash ages
//
// The ages are the ages in days of the messages in that folder, separated
// by commas; each message counts 1500 bytes. Names and passwords compare
// without regard to case, as cc:Mail compares them. Every "To: " name is a
// recipient of its own, whether or not the post office lists it: each
// recipient's copy is appended to MAILBAG.TXT in the data path.

#include "common/store.h"

namespace korvel::tools::postoffice {

extern const StoreKind kDemoStore;

}  // namespace korvel::tools::postoffice

#endif  // KORVEL_TOOLS_POSTOFFICE_DEMO_STORE_H_
