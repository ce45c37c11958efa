// SPDX-License-Identifier: MIT
#include "text/json_out.h"

#include <cstdio>

#include "platform/cp437.h"

namespace korvel {
namespace {

// A byte JSON takes as it is inside a string.
bool Plain(unsigned char byte) {
  return byte >= 0x20 && byte != '"' && byte != '\\' && byte != 0x7f;
}

// The bytes at the start of `text` that are ASCII and need no escape.
std::size_t PlainAsciiPrefix(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte >= 0x7f || byte == '"' || byte == '\\') break;
    ++at;
  }
  return at;
}

void AppendQuoted(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t at = 0;
  while (at < utf8.size()) {
    // Runs of plain bytes, the most of any text, go in whole.
    std::size_t end = at;
    while (end < utf8.size() && Plain(static_cast<unsigned char>(utf8[end]))) ++end;
    out.append(utf8.substr(at, end - at));
    if (end == utf8.size()) break;
    const char c = utf8[end];
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
      }
    }
    at = end + 1;
  }
  out += '"';
}

bool Ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Text that should be UTF-8 and may not be: each byte of a text that is
// not becomes U+FFFD where it is not ASCII.
std::string AsUtf8(std::string_view text) {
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

std::string JsonOut::Quoted(std::string_view utf8) {
  std::string out;
  AppendQuoted(out, AsUtf8(utf8));
  return out;
}

void JsonOut::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!filled_.empty()) {
    if (filled_.back() != 0) buffer_ += ',';
    filled_.back() = 1;
  }
}

void JsonOut::Emit(std::string_view bytes) {
  buffer_ += bytes;
  if (buffer_.size() >= kFlushAt) Flush();
}

void JsonOut::Flush() {
  if (buffer_.empty()) return;
  file_.Write(buffer_);
  buffer_.clear();
}

JsonOut& JsonOut::Begin(char brace) {
  BeforeValue();
  filled_.push_back(0);
  buffer_ += brace;
  return *this;
}

JsonOut& JsonOut::End(char brace) {
  if (!filled_.empty()) filled_.pop_back();
  buffer_ += brace;
  if (filled_.empty()) buffer_ += '\n';
  return *this;
}

JsonOut& JsonOut::Key(std::string_view key) {
  BeforeValue();
  buffer_ += '"';
  buffer_ += key;
  buffer_ += "\":";
  after_key_ = true;
  return *this;
}

JsonOut& JsonOut::Text(std::string_view utf8) {
  BeforeValue();
  if (IsUtf8(utf8)) {
    AppendQuoted(buffer_, utf8);
  } else {
    AppendQuoted(buffer_, AsUtf8(utf8));
  }
  Emit({});
  return *this;
}

JsonOut& JsonOut::Dos(std::string_view cp437) {
  BeforeValue();
  if (PlainAsciiPrefix(cp437) == cp437.size()) {
    // Most names: the same in both, and nothing to escape.
    buffer_ += '"';
    buffer_ += cp437;
    buffer_ += '"';
  } else if (Ascii(cp437)) {
    AppendQuoted(buffer_, cp437);
  } else {
    AppendQuoted(buffer_, Cp437ToUtf8(cp437));
  }
  Emit({});
  return *this;
}

JsonOut& JsonOut::Number(std::int64_t value) {
  BeforeValue();
  Emit(std::to_string(value));
  return *this;
}

JsonOut& JsonOut::Real(double value, int decimals) {
  BeforeValue();
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  Emit(text);
  return *this;
}

JsonOut& JsonOut::Bool(bool value) {
  BeforeValue();
  Emit(value ? "true" : "false");
  return *this;
}

JsonOut& JsonOut::Null() {
  BeforeValue();
  Emit("null");
  return *this;
}

}  // namespace korvel
