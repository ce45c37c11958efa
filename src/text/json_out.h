// SPDX-License-Identifier: MIT
#ifndef KORVEL_TEXT_JSON_OUT_H_
#define KORVEL_TEXT_JSON_OUT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outside_files.h"

namespace korvel {

// JSON text written as it is formed, into a new file through a buffer of
// its own, so that a document of any length takes the memory of its
// nesting. The writer places the commas; its caller keeps keys and values
// in turn. Strings are UTF-8: the post office's texts are code page 437
// and are turned into it (Dos), the system's own (host, paths) are taken
// as they are when they are UTF-8, any other byte being U+FFFD.
class JsonOut {
 public:
  explicit JsonOut(NewFile& file);
  ~JsonOut() { Flush(); }
  JsonOut(const JsonOut&) = delete;
  JsonOut& operator=(const JsonOut&) = delete;

  JsonOut& BeginObject() { return Begin('{'); }
  JsonOut& EndObject() { return End('}'); }
  JsonOut& BeginArray() { return Begin('['); }
  JsonOut& EndArray() { return End(']'); }
  // A key is one of the program's own names: plain ASCII, never quoted.
  JsonOut& Key(std::string_view key);
  JsonOut& Text(std::string_view utf8);
  JsonOut& Dos(std::string_view cp437);
  JsonOut& Number(std::int64_t value);
  JsonOut& Real(double value, int decimals);
  JsonOut& Bool(bool value);
  JsonOut& Null();
  // Hands what is buffered to the file.
  void Flush();

  // The text of a string value as JSON writes it, quotes and all.
  static std::string Quoted(std::string_view utf8);

  // Bytes into the document as they stand: JSON already.
  void Put(char c) {
    if (used_ == kBuffer) Flush();
    buffer_[used_++] = c;
  }
  void Put(std::string_view bytes);

 private:
  JsonOut& Begin(char brace);
  JsonOut& End(char brace);
  void BeforeValue();

  static constexpr std::size_t kBuffer = 64 * 1024;
  NewFile& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::vector<unsigned char> filled_;  // each open level: holds an item already
  bool after_key_ = false;
};

}  // namespace korvel

#endif  // KORVEL_TEXT_JSON_OUT_H_
