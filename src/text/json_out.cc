// SPDX-License-Identifier: MIT
#include "text/json_out.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

namespace korvel {
namespace {

// Whether JSON takes the byte as it is inside a string.
bool Plain(unsigned char byte) {
  // Bytes from 0x80 on pass because the input is UTF-8, where they are parts of longer characters
  // that need no escape.
  return byte >= 0x20 && byte != '"' && byte != '\\' && byte != 0x7f;
}

// Stricter than Plain: a byte from 0x80 on fails too, since in code page 437 it stands for a
// character that has to be converted.
bool PlainAscii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || !Plain(byte)) return false;
  }
  return true;
}

bool Ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// `utf8` as a JSON string, quotes and all, into `out` (anything with
// Put(char) and Put(string_view)).
template <class Out>
void PutQuoted(Out& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.Put('"');
  std::size_t at = 0;
  while (at < utf8.size()) {
    // Runs of plain bytes, the most of any text, go in whole.
    std::size_t end = at;
    while (end < utf8.size() && Plain(static_cast<unsigned char>(utf8[end]))) ++end;
    // The run is empty when two bytes to escape follow each other; Put then adds nothing.
    out.Put(utf8.substr(at, end - at));
    if (end == utf8.size()) break;
    switch (const char c = utf8[end]) {
      case '"':
        out.Put("\\\"");
        break;
      case '\\':
        out.Put("\\\\");
        break;
      case '\n':
        out.Put("\\n");
        break;
      case '\r':
        out.Put("\\r");
        break;
      case '\t':
        out.Put("\\t");
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
        out.Put(std::string_view(escape, sizeof escape));
      }
    }
    at = end + 1;
  }
  out.Put('"');
}

struct StringOut {
  std::string& text;
  void Put(char c) { text += c; }
  void Put(std::string_view bytes) { text += bytes; }
};

// Text that should be UTF-8 and may not be: each byte of a text that is
// not becomes U+FFFD where it is not ASCII.
std::string AsUtf8(std::string_view text) {
  // The check covers the whole text, so one bad byte also costs the valid multi-byte characters
  // around it: each of their bytes becomes a U+FFFD.
  if (IsUtf8(text)) return std::string(text);
  std::string out;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

}  // namespace

// The buffer starts uninitialized; only its first used_ bytes are ever read.
JsonOut::JsonOut(NewFile& file) : file_(file), buffer_(new char[kBuffer]) {}

std::string JsonOut::Quoted(std::string_view utf8) {
  std::string text;
  StringOut out{text};
  PutQuoted(out, AsUtf8(utf8));
  return text;
}

void JsonOut::Put(std::string_view bytes) {
  // What is buffered goes out first, to keep the bytes in order. A piece larger than the whole
  // buffer then goes straight to the file, and the buffer stays empty.
  if (used_ + bytes.size() > kBuffer) {
    Flush();
    if (bytes.size() > kBuffer) return file_.Write(bytes);
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void JsonOut::Flush() {
  if (used_ == 0) return;
  file_.Write(std::string_view(buffer_.get(), used_));
  used_ = 0;
}

// Runs before each key and value and decides on the comma. In {"a":1,"b":2} key a finds the
// level's flag 0 and sets it to 1, value 1 clears after_key_ and leaves the flag alone, and key b
// finds 1 and puts the comma.
void JsonOut::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!filled_.empty()) {
    if (filled_.back() != 0) Put(',');
    filled_.back() = 1;
  }
}

JsonOut& JsonOut::Begin(char brace) {
  // Before the push, because a comma here belongs to the enclosing level and not to the one being
  // opened.
  BeforeValue();
  filled_.push_back(0);
  Put(brace);
  return *this;
}

JsonOut& JsonOut::End(char brace) {
  if (!filled_.empty()) filled_.pop_back();
  Put(brace);
  // Closing the outermost level ends the document, and with it the line.
  if (filled_.empty()) Put('\n');
  return *this;
}

JsonOut& JsonOut::Key(std::string_view key) {
  BeforeValue();
  Put('"');
  Put(key);
  Put("\":");
  after_key_ = true;
  return *this;
}

JsonOut& JsonOut::Text(std::string_view utf8) {
  BeforeValue();
  // Valid text is quoted straight from the caller's bytes; only the other case pays for a repaired
  // copy.
  if (IsUtf8(utf8)) {
    PutQuoted(*this, utf8);
  } else {
    PutQuoted(*this, AsUtf8(utf8));
  }
  return *this;
}

JsonOut& JsonOut::Dos(std::string_view cp437) {
  BeforeValue();
  if (PlainAscii(cp437)) {
    // Most names: the same in both, and nothing to escape.
    Put('"');
    Put(cp437);
    Put('"');
  } else if (Ascii(cp437)) {
    // Without a high byte the text is already UTF-8 and needs only its escapes.
    PutQuoted(*this, cp437);
  } else {
    PutQuoted(*this, Cp437ToUtf8(cp437));
  }
  return *this;
}

JsonOut& JsonOut::Number(std::int64_t value) {
  BeforeValue();
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits.
  char text[24];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  Put(std::string_view(text, static_cast<std::size_t>(end.ptr - text)));
  return *this;
}

JsonOut& JsonOut::Real(double value, int decimals) {
  BeforeValue();
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  Put(std::string_view(text, static_cast<std::size_t>(length)));
  return *this;
}

JsonOut& JsonOut::Bool(bool value) {
  BeforeValue();
  Put(value ? std::string_view("true") : std::string_view("false"));
  return *this;
}

JsonOut& JsonOut::Null() {
  BeforeValue();
  Put("null");
  return *this;
}

}  // namespace korvel
