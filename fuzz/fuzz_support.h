// SPDX-License-Identifier: MIT
#ifndef KORVEL_FUZZ_FUZZ_SUPPORT_H_
#define KORVEL_FUZZ_FUZZ_SUPPORT_H_

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

// The password's twin: its letters and digits moved on by a fixed step
// (a to n, 0 to 5), every other byte as it was. Two runs that differ only
// in which of the two is the password take every branch alike, so a run
// that shows or writes the password, or any part of it, shows something
// else in the twin run: comparing the two finds any text of it, also cut
// or split across a command's arguments.
inline std::string Twin(std::string_view secret) {
  std::string twin(secret);
  for (char& c : twin) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    if (c >= '0' && c <= '9') c = static_cast<char>('0' + (c - '0' + 5) % 10);
  }
  return twin;
}

// Whether the twins can be told apart only by the password: the secret
// changes under Twin, and neither names a setting's key or section, which
// the lookup's substring rule would find in the password's line.
inline bool Twinnable(std::string_view secret) {
  std::string twin = Twin(secret);
  if (twin == secret) return false;
  for (std::string text : {std::string(secret), twin}) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::string_view key : {"PONAME", "POPATH", "POPASS", "ADMIN", "MAILBOXSIZELIMIT",
                                 "MSGLOGDAYS", "TRASHDAYS", "KORVEL", "CCMAIL"}) {
      if (text.find(key) != std::string::npos) return false;
    }
  }
  return true;
}

// What a run leaves for anyone to see: the console and every file but the
// settings, which hold the password as the administrator wrote it.
inline std::string Seen(const FakePlatform& fake) {
  std::string seen = fake.console.transcript;
  for (const std::string& name : fake.files.Names()) {
    if (name == "POSTKEEP.INI") continue;
    seen += "\n== " + name + "\n" + fake.files.Contents(name);
  }
  return seen;
}

inline void RequireSameSight(const std::string& one, const std::string& twin) {
  if (one == twin) return;
  std::size_t at = 0;
  while (at < one.size() && at < twin.size() && one[at] == twin[at]) ++at;
  std::size_t from = at < 200 ? 0 : at - 200;
  Broken("the password is shown or written",
         one.substr(from, 400) + "\n-- in the twin run --\n" + twin.substr(from, 400));
}

// A post-office program, as the fake runner plays it: by `behaviour`, it
// writes its listing and exits 0 (0), writes it and exits 1 (1), writes
// its own complaint naming every argument but the password, as the real
// programs name them, and exits 1 (2), or writes nothing (3).
struct PlayedProgram {
  std::string listing;  // what it writes when it writes its listing
  int behaviour = 0;
};

inline bool IsExport(const std::string& command) {
  return command.starts_with("EXPORT ") &&
         command.find(" @NAMES.TMP  DIRECTORY") != std::string::npos;
}

inline int Play(FakeFileSystem& files, const std::string& command, const PlayedProgram& program) {
  std::string line = command, target;
  if (std::size_t at = line.rfind("> "); at != std::string::npos) {
    target = line.substr(at + 2);
    line.erase(at);
  }
  std::vector<std::string> words;
  for (std::size_t at = 0; at < line.size();) {
    std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  if (program.behaviour == 3) return 0;
  std::string output = program.listing;
  if (program.behaviour == 2) {
    output = words.empty() ? "" : words[0] + ":";
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (i != 2) output += " " + words[i];
    }
    output += "\r\n";
  }
  if (!target.empty() && target != "NUL") files.Put(target, output);
  // EXPORT writes the file its fourth argument names; told by the words,
  // not by the line, which holds the password too.
  if (IsExport(command)) files.Put("NAMES.TMP", program.listing);
  return program.behaviour == 0 || program.behaviour == 3 ? 0 : 1;
}

// A password of any line of a fuzzed settings file that the "shown
// nowhere" invariant can be checked for: one that begins and ends with a
// byte the program's texts never hold (above 127, not the box and square
// glyphs) and has no control character can only stand inside values.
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

inline void RequireNoSecret(std::string_view where, std::string_view text,
                            std::string_view secret) {
  if (CheckableSecret(secret) && text.find(secret) != std::string_view::npos) {
    Broken("the password is shown or written", std::string(where) + ": " + std::string(text));
  }
}

// Every line of a file the program wrote ends with CR LF, and no CR or LF
// stands anywhere else: no value made a line of its own.
inline void RequireWholeLines(std::string_view name, std::string_view file) {
  for (std::size_t i = 0; i < file.size(); ++i) {
    bool pair = file[i] == '\r'   ? i + 1 < file.size() && file[i + 1] == '\n'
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

// No line end and no line longer than DOS takes went to the interpreter.
inline void RequireSoundCommands(const std::vector<std::string>& commands) {
  for (const std::string& command : commands) {
    Require(command.size() <= 124, "an overlong command was run", command);
    Require(command.find_first_of("\r\n") == std::string::npos,
            "a line end went onto a command line", command);
  }
}

inline void RequireSoundFiles(const FakeFileSystem& files) {
  for (std::string_view name : kWrittenFiles) RequireWholeLines(name, files.Contents(name));
}

}  // namespace korvel::fuzz

#endif  // KORVEL_FUZZ_FUZZ_SUPPORT_H_
