// SPDX-License-Identifier: MIT
#ifndef KORVEL_RUN_TRAPS_H_
#define KORVEL_RUN_TRAPS_H_

#include "text/console.h"
#include "text/failure.h"

namespace korvel {

// In force from start-up until a check run begins. Writes a block of six
// lines naming the error's number; then a missing file or path (53, 76) or
// a file already open (55) ends the run after one more line, and any other
// code lets it go on.
class VerboseTrap : public TrapMode {
 public:
  explicit VerboseTrap(Console& console) : console_(console) {}
  void Handle(ErrorCode code) override;

 private:
  Console& console_;
};

// In force for the whole of a check run: shows nothing and lets the run go
// on, so that no failure stops a check.
class SilentTrap : public TrapMode {
 public:
  void Handle(ErrorCode) override {}
};

}  // namespace korvel

#endif  // KORVEL_RUN_TRAPS_H_
