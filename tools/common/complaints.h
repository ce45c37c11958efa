// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_COMPLAINTS_H_
#define KORVEL_TOOLS_COMMON_COMPLAINTS_H_

// What a post-office program says besides its listing, and its exit
// status. Each complaint is one line, "PROGRAM: what", said when it
// arises; a control byte of `what` (it may quote a name from the store)
// is written as \xNN, so that none reaches a terminal or a log. A problem
// is something asked and not done: the program then exits 1. A note
// names something worth a look that takes nothing from what was done.
//
// Where the lines go is the store's: the demo post office's programs say
// everything on standard output with CR LF, as the DOS programs they
// stand in for do (a listing redirected to a file then holds their
// complaint where korvel looks for the listing, and korvel reports the
// listing as missing); a Unix store's programs say it on standard error
// with LF, so that no complaint is ever taken for a row.

#include <string>
#include <string_view>

namespace korvel::tools {

enum class Channel { kStandardOutput, kStandardError };

class Complaints {
 public:
  Complaints(std::string_view program, Channel channel) : program_(program), channel_(channel) {}

  void Problem(std::string_view what);
  void Note(std::string_view what);
  bool troubled() const { return troubled_; }

  // A name from korvel's files (code page 437) as this channel shows
  // text: as it is on standard output, in UTF-8 on standard error.
  std::string Shown(std::string_view cp437) const;

  // The exit status: 0 when `done` and no problem was said, else 1.
  int Status(bool done = true) const { return done && !troubled_ ? 0 : 1; }

 private:
  void Say(std::string_view what) const;
  std::string program_;
  Channel channel_;
  bool troubled_ = false;
};

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_COMPLAINTS_H_
