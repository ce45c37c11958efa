// SPDX-License-Identifier: MIT
#include "common/complaints.h"

#include <cstdio>

#include "platform/cp437.h"

namespace korvel::tools {

// Builds each complaint as one finished line and hands it to the stream in a single write. Problem
// and Note both pass through Say and differ only in troubled_, which stays set once a problem was
// said and turns the exit status to 1.
void Complaints::Problem(std::string_view what) {
  troubled_ = true;
  Say(what);
}

void Complaints::Note(std::string_view what) { Say(what); }

std::string Complaints::Shown(std::string_view cp437) const {
  return channel_ == Channel::kStandardOutput ? std::string(cp437) : Cp437ToUtf8(cp437);
}

void Complaints::Say(std::string_view what) const {
  std::string line = program_ + ": ";
  for (unsigned char c : what) {
    if (c < 32 || c == 127) {
      static constexpr char kDigits[] = "0123456789abcdef";
      line += "\\x";
      // The high four bits, then the low four: byte 27 becomes \x1b.
      line += kDigits[c >> 4];
      line += kDigits[c & 15];
    } else {
      line += static_cast<char>(c);
    }
  }
  bool dos = channel_ == Channel::kStandardOutput;
  line += dos ? "\r\n" : "\n";
  std::FILE* stream = dos ? stdout : stderr;
  std::fwrite(line.data(), 1, line.size(), stream);
  // Said before anything that follows it on the other stream.
  std::fflush(stream);
}

}  // namespace korvel::tools
