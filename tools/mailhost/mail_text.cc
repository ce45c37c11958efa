// SPDX-License-Identifier: MIT
#include "mailhost/mail_text.h"

#include "platform/cp437.h"

namespace korvel::tools::mailhost {
namespace {

// Line ends as LF, control characters other than tab as blanks; bytes
// from 128 up as they are.
std::string Plain(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      plain += '\n';
      // The LF of a CR LF is stepped over, so "a\r\nb" gives one LF, while "a\r\rb" gives two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 32) {
      // 127 passes the test for 32 and up though it is a control character, so it is made a blank
      // here.
      plain += c == 127 ? ' ' : c;
    } else {
      plain += ' ';
    }
  }
  return plain;
}

}  // namespace

std::string TextToUtf8(std::string_view cp437) { return Cp437ToUtf8(Plain(cp437)); }

std::string UserTextToUtf8(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
  bool marked = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  bool beyond_ascii = marked;
  for (unsigned char c : bytes) beyond_ascii = beyond_ascii || c >= 128;
  if (beyond_ascii && IsUtf8(bytes)) {
    if (marked) bytes.remove_prefix(kByteOrderMark.size());
    // Plain alters no byte from 128 up, and UTF-8 has none below 128 inside a longer character, so
    // it can run on UTF-8 unconverted.
    return Plain(bytes);
  }
  return TextToUtf8(bytes);
}

}  // namespace korvel::tools::mailhost
