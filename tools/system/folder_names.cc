// SPDX-License-Identifier: MIT
#include "system/folder_names.h"

#include <errno.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

namespace korvel::tools::system {
namespace {

// `from` in the charset `source` as `target`; false where iconv takes it
// not whole.
bool Convert(const char* target, const char* source, std::string_view from, std::string& to) {
  iconv_t convert = iconv_open(target, source);
  if (convert == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(from);
  char* in_at = in.data();
  std::size_t in_left = in.size();
  to.clear();
  char buffer[1024];
  bool whole = true;
  // Each pass fills the buffer once. iconv moves in_at and lowers in_left as it reads, so after
  // E2BIG the next pass goes on where this one stopped, and the text may be longer than 1024
  // bytes.
  for (;;) {
    char* out_at = buffer;
    std::size_t out_left = sizeof buffer;
    std::size_t done = iconv(convert, in_left > 0 ? &in_at : nullptr, &in_left, &out_at, &out_left);
    to.append(buffer, static_cast<std::size_t>(out_at - buffer));
    if (done != static_cast<std::size_t>(-1)) {
      if (in_left == 0) {
        // The shift back to the ground state, which ends an open run.
        out_at = buffer;
        out_left = sizeof buffer;
        whole =
            iconv(convert, nullptr, nullptr, &out_at, &out_left) != static_cast<std::size_t>(-1);
        to.append(buffer, static_cast<std::size_t>(out_at - buffer));
        break;
      }
      continue;
    }
    // Any other error, such as an invalid sequence or one cut short at the end, stops the
    // conversion; `to` keeps what came before it.
    if (errno != E2BIG) {
      whole = false;
      break;
    }
  }
  iconv_close(convert);
  return whole;
}

// The code point at `at` of `text`, and its length; 0 for a byte that
// begins no UTF-8 sequence.
char32_t CodePoint(std::string_view text, std::size_t at, std::size_t& length) {
  const unsigned char first = static_cast<unsigned char>(text[at]);
  // The leading bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte such as
  // 0xBC matches no case and gives 0.
  length = first < 0x80         ? 1
           : (first >> 5) == 6  ? 2
           : (first >> 4) == 14 ? 3
           : (first >> 3) == 30 ? 4
                                : 0;
  // Callers must test the length, not the point: a NUL byte also gives point 0, but with length 1.
  if (length == 0 || at + length > text.size()) return length = 0, 0;
  if (length == 1) return first;
  // For "ü" (0xC3 0xBC) the mask 0x7F >> 2 leaves 3, and the loop makes it (3 << 6) | 0x3C = 0xFC.
  char32_t point = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next >> 6) != 2) return length = 0, 0;
    point = (point << 6) | (next & 0x3F);
  }
  return point;
}

// The point alone decides how many bytes are written, so a changed letter may take more or fewer
// than were read.
void AppendUtf8(char32_t point, std::string& to) {
  if (point < 0x80) {
    to += static_cast<char>(point);
  } else if (point < 0x800) {
    to += static_cast<char>(0xC0 | (point >> 6));
    to += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    to += static_cast<char>(0xE0 | (point >> 12));
    to += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    to += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    to += static_cast<char>(0xF0 | (point >> 18));
    to += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    to += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    to += static_cast<char>(0x80 | (point & 0x3F));
  }
}

}  // namespace

bool FromModifiedUtf7(std::string_view name, std::string& utf8) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  std::string again;
  // The way back holds the name to its one form: if "&AGE-" is read as "a", that is written again
  // as "a", which differs. `utf8` is overwritten even when the result is false.
  return Convert("UTF-8", "UTF-7-IMAP", name, utf8) &&
         Convert("UTF-7-IMAP", "UTF-8", utf8, again) && again == name;
}

bool ToModifiedUtf7(std::string_view text, std::string& name) {
  return Convert("UTF-7-IMAP", "UTF-8", text, name);
}

std::string SmallLetters(std::string_view text) {
  // The C library's own Unicode tables, whatever the process's locale.
  static const locale_t kUtf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string small;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    char32_t point = CodePoint(text, at, length);
    if (length == 0) {
      // Only one byte is passed over, so the next one is tried as the start of a sequence.
      small += text[at++];
      continue;
    }
    // Without the locale only A to Z are made small; other letters stay as they are.
    if (kUtf8 != static_cast<locale_t>(0)) {
      point = static_cast<char32_t>(towlower_l(static_cast<wint_t>(point), kUtf8));
    } else if (point < 0x80 && point >= 'A' && point <= 'Z') {
      point += 'a' - 'A';
    }
    AppendUtf8(point, small);
    at += length;
  }
  return small;
}

}  // namespace korvel::tools::system
