// SPDX-License-Identifier: MIT
#include "platform/cp437.h"

#include <cstdint>

namespace korvel {
namespace {

// Converts text between code page 437 and UTF-8 or UTF-16. Both directions rest on one table for
// the upper 128 bytes: conversions out of the code page index it by byte minus 128, and
// Utf16ToCp437 searches it backwards, so the order of its entries is the mapping itself. UTF-8
// input first passes a strict decoder into UTF-16 and then takes that same search. Bytes below 128
// pass unchanged except on the way to the screen, where most control bytes turn into glyphs.
constexpr char16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// What the screen shows for bytes 0 to 31; 0 for those that act.
constexpr char16_t kControls[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0,       // 00
    0,      0,      0,      0x2642, 0x2640, 0,      0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char16_t kHouse = 0x2302;  // 127

// Two or three bytes cover every char16_t that is no surrogate: 0x2500 becomes E2 94 80. The code
// must be 0x80 or more, since a smaller one would come out as an overlong pair.
void AppendUtf8(std::string& out, char16_t code) {
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::u16string Cp437ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // Plain char may be signed, and byte 0xC4 would then be negative as an index; unsigned, it
    // picks entry 0x44, the box rule 0x2500.
    auto byte = static_cast<std::uint8_t>(c);
    out += byte < 0x80 ? char16_t{byte} : kHighHalf[byte - 0x80];
  }
  return out;
}

bool Utf16ToCp437(std::u16string_view text, std::string& bytes, char missing) {
  bytes.clear();
  bytes.reserve(text.size());
  bool whole = true;
  for (char16_t code : text) {
    if (code < 0x80) {
      bytes += static_cast<char>(code);
      continue;
    }
    int found = -1;
    // Only the upper half is searched, so a screen glyph such as U+2302 counts as missing. Each
    // half of a surrogate pair is looked up alone and gives its own missing mark.
    for (int i = 0; i < 128 && found < 0; ++i) {
      if (kHighHalf[i] == code) found = i;
    }
    if (found < 0) whole = false;
    bytes += found < 0 ? missing : static_cast<char>(0x80 + found);
  }
  return whole;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, kHighHalf[byte - 0x80]);
    }
  }
  return out;
}

std::string Cp437ToScreenUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x80) {
      AppendUtf8(out, kHighHalf[byte - 0x80]);
    } else if (byte == 0x7F) {
      AppendUtf8(out, kHouse);
    } else if (byte < 0x20 && kControls[byte] != 0) {
      // Byte 0 shows as a space, which is ASCII and must go out as one byte; AppendUtf8 would turn
      // it into C0 A0, which is not valid UTF-8.
      if (kControls[byte] < 0x80) {
        out += static_cast<char>(kControls[byte]);
      } else {
        AppendUtf8(out, kControls[byte]);
      }
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// The length of the UTF-8 character at `at`, its value in `code`; 0 for
// bytes that are none.
std::size_t Utf8Length(std::string_view text, std::size_t at, char32_t& code) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  int extra = lead < 0x80         ? 0
              : (lead >> 5) == 6  ? 1
              : (lead >> 4) == 14 ? 2
              : (lead >> 3) == 30 ? 3
                                  : -1;
  // The caller keeps `at` inside the text, so the subtraction cannot wrap. A character cut off by
  // the end of the text is refused here, before its missing bytes are read.
  if (extra < 0 || static_cast<std::size_t>(extra) > text.size() - at - 1) return 0;
  code = extra == 0 ? lead : extra == 1 ? lead & 0x1f : extra == 2 ? lead & 0x0f : lead & 0x07;
  for (int k = 1; k <= extra; ++k) {
    unsigned char next = static_cast<unsigned char>(text[at + k]);
    if ((next >> 6) != 2) return 0;
    // Each continuation byte adds six bits: for C3 BC the lead leaves 3, and 3 << 6 | 0x3C is
    // 0xFC.
    code = code << 6 | (next & 0x3f);
  }
  // The shortest form only, and no surrogate or value past Unicode's end:
  // anything else would let two spellings stand for one name.
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (code < kLeast[extra] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
  return static_cast<std::size_t>(extra) + 1;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    std::size_t length = Utf8Length(text, i, code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool Utf8ToCp437(std::string_view text, std::string& bytes) {
  std::u16string wide;
  bool whole = true;
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    std::size_t length = Utf8Length(text, i, code);
    if (length == 0 || code > 0xffff) {
      whole = false;
      wide += u'?';
      // After a malformed byte, decoding resumes at the very next one; a valid character beyond 16
      // bits is skipped whole and costs a single '?'.
      i += length == 0 ? 1 : length;
      continue;
    }
    wide += static_cast<char16_t>(code);
    i += length;
  }
  bytes.clear();
  // The conversion stands first because `whole` on the left could skip it and leave `bytes` empty.
  // `whole` is still needed, as the '?' put in above converts without complaint.
  return Utf16ToCp437(wide, bytes) && whole;
}

}  // namespace korvel
