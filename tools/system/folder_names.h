// SPDX-License-Identifier: MIT
#ifndef KORVEL_TOOLS_SYSTEM_FOLDER_NAMES_H_
#define KORVEL_TOOLS_SYSTEM_FOLDER_NAMES_H_

// Folder names as IMAP servers keep them on the disk and on the wire: in
// modified UTF-7 (RFC 3501, 5.1.3), where "Entwürfe" is "Entw&APw-rfe",
// through the C library's iconv ("UTF-7-IMAP"); and compared as people
// read them, without regard to case.

#include <string>
#include <string_view>

namespace korvel::tools::system {

// The UTF-8 text of the modified UTF-7 name `name`; false where it is no
// such name (a byte beyond ASCII, an "&" that opens no valid run, a run
// that spells what stands for itself, a form no server writes): a name
// is valid only in the one form the encoding gives.
bool FromModifiedUtf7(std::string_view name, std::string& utf8);

// The modified UTF-7 form of the UTF-8 `text`; false where it is no UTF-8.
bool ToModifiedUtf7(std::string_view text, std::string& name);

// `text` (UTF-8) with each letter small, as Unicode folds it ("Éléments"
// and "éLÉMENTS" alike); bytes that are no UTF-8 stay as they are.
std::string SmallLetters(std::string_view text);

}  // namespace korvel::tools::system

#endif  // KORVEL_TOOLS_SYSTEM_FOLDER_NAMES_H_
