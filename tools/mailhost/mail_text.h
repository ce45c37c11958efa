// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_MAILHOST_MAIL_TEXT_H_
#define KORVEL_TOOLS_MAILHOST_MAIL_TEXT_H_

// korvel's texts as a mail host's message carries them: UTF-8, lines
// ended by LF, no control character but the tab.

#include <string>
#include <string_view>

namespace korvel::tools::mailhost {

// Code page 437 text (korvel's own: names, subjects, reports) as UTF-8;
// CR LF and a lone CR become LF, a control character other than tab a
// blank.
std::string TextToUtf8(std::string_view cp437);

// A user text the administrator wrote (KORVEL.TXT and the like), which
// may be in either encoding: taken as UTF-8 when it is UTF-8 and holds at
// least one character beyond ASCII (a byte-order mark at its start is
// dropped), else as code page 437, as korvel writes it. Line ends and
// control characters as TextToUtf8 has them.
std::string UserTextToUtf8(std::string_view bytes);

}  // namespace korvel::tools::mailhost

#endif  // KORVEL_TOOLS_MAILHOST_MAIL_TEXT_H_
