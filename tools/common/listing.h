// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_COMMON_LISTING_H_
#define KORVEL_TOOLS_COMMON_LISTING_H_

// The listings that every CHKSTAT writes, whatever store it reads: the
// columns korvel's checks take their names, sizes and counts from. Each
// row goes to standard output as it is given, with a CR LF line end, so
// that a listing of any length costs no memory; Finish writes the
// "Subtotal" row and the closing line and tells whether standard output
// took every byte (a listing cut short by a full disk must not pass for a
// whole one).

#include <cstddef>
#include <string>

#include "common/call.h"
#include "common/figures.h"

namespace korvel::tools {

// Every mailbox with its sizes: messages in columns 22 to 29, the total
// in columns 62 to 71.
class SizeListing {
 public:
  explicit SizeListing(const std::string& post_office);
  void Row(const std::string& name, const Figures& figures);
  bool Finish();

 private:
  long long messages_ = 0, not_shared_ = 0, shared_ = 0;
  std::size_t mailboxes_ = 0;
};

// Per mailbox, the messages of its Message Log or Trash folder and how
// many of them are older than `days`, in the column that the header's
// words locate.
class AgeListing {
 public:
  AgeListing(const std::string& post_office, CheckKind check, long long days);
  void Row(const std::string& name, const Figures& figures);
  bool Finish();

 private:
  long long messages_ = 0, old_ = 0, bytes_ = 0;
  std::size_t mailboxes_ = 0;
};

// `text` cut or padded with blanks to `width`, to the left or right.
std::string Left(const std::string& text, std::size_t width);
std::string Right(const std::string& text, std::size_t width);

}  // namespace korvel::tools

#endif  // KORVEL_TOOLS_COMMON_LISTING_H_
