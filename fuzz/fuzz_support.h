#ifndef KORVEL_FUZZ_FUZZ_SUPPORT_H_
#define KORVEL_FUZZ_FUZZ_SUPPORT_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/fake_platform.h"

namespace korvel::fuzz {

// Stops the fuzzer on a broken invariant, saying which.
[[noreturn]] inline void Broken(std::string_view invariant, std::string_view detail) {
  std::fprintf(stderr, "invariant broken: %.*s\n%.*s\n", static_cast<int>(invariant.size()),
               invariant.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void Require(bool holds, std::string_view invariant, std::string_view detail = {}) {
  if (!holds) Broken(invariant, detail);
}

// A password the "shown nowhere" invariant can be checked for. Masking
// works on the values that hold the password; an occurrence that begins
// in the program's own text, or runs across a line end, is not a value's.
// A password that begins and ends with a byte the program's texts never
// hold (above 127, not the box and square glyphs) and has no control
// character can only stand inside values.
inline bool CheckableSecret(std::string_view secret) {
  auto foreign = [](char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 128 && byte != 0xC4 && byte != 0xFE;
  };
  if (secret.empty() || !foreign(secret.front()) || !foreign(secret.back())) return false;
  for (char c : secret) {
    if (static_cast<unsigned char>(c) < 32) return false;
  }
  return true;
}

inline void RequireNoSecret(std::string_view where, std::string_view text, std::string_view secret) {
  if (CheckableSecret(secret) && text.find(secret) != std::string_view::npos) {
    Broken("the password is shown or written", std::string(where) + ": " + std::string(text));
  }
}

// Every line of a file the program wrote ends with CR LF, and no CR or LF
// stands anywhere else: no value made a line of its own.
inline void RequireWholeLines(std::string_view name, std::string_view file) {
  for (std::size_t i = 0; i < file.size(); ++i) {
    bool pair = file[i] == '\r' ? i + 1 < file.size() && file[i + 1] == '\n'
                : file[i] == '\n' ? i > 0 && file[i - 1] == '\r'
                                  : true;
    Require(pair, "a line of a written file comes from inside a value", name);
  }
  Require(file.empty() || file.ends_with("\r\n"), "a written file ends inside a line", name);
}

// The files the checks and their messages write.
constexpr std::string_view kWrittenFiles[] = {"MAILBOX.RPT", "KV_USER.RPT", "ADMIN.RPT",
                                              "MSGLOG.RPT",  "UMSGLOG.RPT", "TRSHLOG.RPT",
                                              "TRASHLOG.RPT"};

inline void RequireSoundFiles(const FakeFileSystem& files, std::string_view secret) {
  for (std::string_view name : kWrittenFiles) {
    RequireWholeLines(name, files.Contents(name));
    RequireNoSecret(name, files.Contents(name), secret);
  }
}

}  // namespace korvel::fuzz

#endif  // KORVEL_FUZZ_FUZZ_SUPPORT_H_
