// SPDX-License-Identifier: MIT
#include "text/json_out.h"

#include <cstdio>

#include "platform/cp437.h"

namespace korvel {
namespace {

constexpr std::size_t kFlushAt = 64 * 1024;

void AppendQuoted(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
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
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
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
    if (filled_.back()) buffer_ += ',';
    filled_.back() = true;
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
  filled_.push_back(false);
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
  AppendQuoted(buffer_, key);
  buffer_ += ':';
  after_key_ = true;
  return *this;
}

JsonOut& JsonOut::Text(std::string_view utf8) {
  BeforeValue();
  AppendQuoted(buffer_, AsUtf8(utf8));
  Emit({});
  return *this;
}

JsonOut& JsonOut::Dos(std::string_view cp437) {
  BeforeValue();
  AppendQuoted(buffer_, Cp437ToUtf8(cp437));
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
