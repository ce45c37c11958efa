// SPDX-License-Identifier: MIT
#include "mailhost/mail_message.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "common/text.h"
#include "mailhost/mail_text.h"
#include "platform/cp437.h"

namespace korvel::tools::mailhost {
namespace {

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 128) return false;
  }
  return true;
}

// A header value on one line: control characters become blanks.
std::string OneLine(std::string_view text) {
  std::string line;
  for (char c : text) line += static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c;
  return line;
}

// Encoded words of at most 75 characters, cut between UTF-8 characters;
// each takes at least one whole character, whatever the bytes.
std::string EncodedWords(std::string_view utf8) {
  std::string words;
  while (!utf8.empty()) {
    std::size_t take = std::min<std::size_t>(utf8.size(), 45);
    while (take > 0 && take < utf8.size() &&
           (static_cast<unsigned char>(utf8[take]) & 0xc0) == 0x80) {
      --take;
    }
    if (take == 0) {
      take = 1;
      while (take < utf8.size() && take < 45 &&
             (static_cast<unsigned char>(utf8[take]) & 0xc0) == 0x80) {
        ++take;
      }
    }
    if (!words.empty()) words += "\n ";
    words += "=?UTF-8?B?" + Base64(utf8.substr(0, take)) + "?=";
    utf8.remove_prefix(take);
  }
  return words;
}

// The longest word of `text` between blanks.
std::size_t LongestWord(std::string_view text) {
  std::size_t longest = 0, length = 0;
  for (char c : text) {
    length = c == ' ' ? 0 : length + 1;
    longest = std::max(longest, length);
  }
  return longest;
}

// ASCII text folded before a blank wherever its line, begun `used`
// characters in, would pass 78 characters.
std::string FoldedAtBlanks(std::string_view text, std::size_t used) {
  std::string folded;
  std::size_t line = used;
  while (!text.empty()) {
    std::size_t next = text.find(' ', 1);
    std::string_view word = text.substr(0, next);
    text.remove_prefix(word.size());
    if (line + word.size() > 78 && line > 1 && word[0] == ' ') {
      folded += '\n';
      line = 0;
    }
    folded += word;
    line += word.size();
  }
  return folded;
}

// A header value, its header's name `used` characters before it: on
// lines of at most 78 characters where blanks allow, in encoded words
// where the text is not ASCII or a word would pass RFC 5322's 998.
std::string HeaderText(std::string_view utf8, std::size_t used) {
  std::string line = OneLine(utf8);
  if (!IsAscii(line) || LongestWord(line) + used > 900) return EncodedWords(line);
  return FoldedAtBlanks(line, used);
}

std::string Address(const MailAddress& who, std::size_t used) {
  std::string name = OneLine(who.name);
  if (name.empty()) return "<" + who.address + ">";
  if (!IsAscii(name) || LongestWord(name) + used > 900) {
    return EncodedWords(name) + " <" + who.address + ">";
  }
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return FoldedAtBlanks(quoted + "\" <" + who.address + ">", used);
}

// A parameter `key` of a MIME header, after its ";": key="value" where it
// is short ASCII, else in RFC 2231's form, percent-encoded UTF-8 in
// numbered pieces, each on a line of its own.
std::string Parameter(std::string_view key, std::string_view value) {
  bool plain = IsAscii(value) && value.size() <= 60;
  for (char c : value) plain = plain && c != '"' && c != '\\';
  if (plain) return " " + std::string(key) + "=\"" + std::string(value) + "\"";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::vector<std::string> pieces(1);
  for (unsigned char c : value) {
    std::string one(1, static_cast<char>(c));
    bool bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '-' || c == '_';
    if (!bare) one = std::string("%") + kDigits[c >> 4] + kDigits[c & 15];
    // A piece ends between whole characters: a continuation byte stays.
    if (pieces.back().size() + one.size() > 60 && (c & 0xc0) != 0x80) pieces.emplace_back();
    pieces.back() += one;
  }
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    text += (i == 0 ? "\n " : ";\n ") + std::string(key) + "*" + std::to_string(i) +
            "*=" + (i == 0 ? "utf-8''" : "") + pieces[i];
  }
  return text;
}

std::string Date(std::time_t when) {
  char text[64] = "";
  // The C locale's names of days and months, as RFC 5322 has them.
  if (const std::tm* local = std::localtime(&when)) {
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", local);
  }
  return text;
}

bool LinesFit(std::string_view text) {
  std::size_t length = 0;
  for (char c : text) {
    length = c == '\n' ? 0 : length + 1;
    if (length > 998) return false;
  }
  return true;
}

std::string Base64Lines(std::string_view bytes) {
  std::string encoded = Base64(bytes), lines;
  for (std::size_t at = 0; at < encoded.size(); at += 76) lines += encoded.substr(at, 76) + "\n";
  return lines;
}

}  // namespace

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[value >> 18 & 63];
    out += kDigits[value >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[value >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
  }
  return out;
}

std::string ComposeMail(const Mail& mail) {
  std::string header = "Date: " + Date(mail.date) + "\n" + "From: " + Address(mail.from, 6) + "\n" +
                       "To: " + Address(mail.to, 4) + "\n" +
                       "Subject: " + HeaderText(mail.subject, 9) + "\n" + "Message-ID: <" +
                       mail.message_id + ">\n" + "MIME-Version: 1.0\n";
  if (mail.urgent) header += "Importance: high\nX-Priority: 1 (Highest)\n";
  header += "X-Mailer: " + OneLine(mail.mailer) + "\n";
  // A message no person sent (RFC 3834): vacation responders and other
  // automatic replies stay silent.
  header += "Auto-Submitted: auto-generated\n";
  std::string text = mail.text;
  if (!text.empty() && text.back() != '\n') text += '\n';
  bool fits = LinesFit(text);
  std::string text_part = "Content-Type: text/plain; charset=utf-8\n";
  text_part += fits ? "Content-Transfer-Encoding: 8bit\n\n" + text
                    : "Content-Transfer-Encoding: base64\n\n" + Base64Lines(text);
  if (mail.attachment.empty()) return header + text_part;
  // The boundary holds "=_", which neither base64 nor these texts' lines
  // can begin with a "--" line of.
  std::string boundary = "=_korvel_" + mail.message_id.substr(0, mail.message_id.find('@'));
  while (text.find("--" + boundary) != std::string::npos) boundary += "_";
  std::string name = OneLine(mail.attachment);
  for (char& c : name) {
    if (c == '"' || c == '\\') c = '_';
  }
  return header + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n" +
         "This is a message in MIME format.\n\n--" + boundary + "\n" + text_part + "\n--" +
         boundary + "\n" + "Content-Type: text/plain; charset=utf-8;" + Parameter("name", name) +
         "\n" + "Content-Disposition: attachment;" + Parameter("filename", name) + "\n" +
         "Content-Transfer-Encoding: base64\n\n" + Base64Lines(mail.attached) + "\n--" + boundary +
         "--\n";
}

Mail MailOf(const Message& message, const std::string& postmaster, const std::string& domain) {
  Mail mail;
  mail.from = {TextToUtf8(Trim(message.file.from)), postmaster};
  mail.urgent = message.file.urgent;
  mail.subject = TextToUtf8(Trim(message.file.subject));
  for (const MessageFile::Piece& piece : message.text) {
    mail.text += piece.include ? UserTextToUtf8(piece.text) : TextToUtf8(piece.text);
  }
  if (!message.details.empty() && !mail.text.empty() && mail.text.back() != '\n') {
    mail.text += '\n';
  }
  mail.text += message.details;
  mail.attachment = message.file.attachment;
  mail.attached = TextToUtf8(message.attached);
  mail.date = std::time(nullptr);
  // Unique by the moment to the microsecond and a random part.
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  static std::random_device random;
  mail.message_id = std::to_string(now / 1000000) + "." + std::to_string(now % 1000000) + "." +
                    std::to_string(random()) + ".korvel@" + domain;
  return mail;
}

}  // namespace korvel::tools::mailhost
