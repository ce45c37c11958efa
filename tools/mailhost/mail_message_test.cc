// SPDX-License-Identifier: MIT
#include "mailhost/mail_message.h"

#include <gtest/gtest.h>

namespace korvel::tools::mailhost {
namespace {

// Composes messages from one small sample, changed in each test, and looks for exact lines and
// length limits in the text that results. The sample has no attachment and only short ASCII
// values, so by itself it takes the plain path: quoted names, an unencoded subject and 8bit text.
// Tests set a field to steer it onto another path, such as encoded words, base64 text, a multipart
// body or a split file name.
Mail Sample() {
  Mail mail;
  mail.from = {"Veldrane", "postmaster@example.org"};
  mail.to = {"Tam Oakhurst", "tam@example.org"};
  mail.subject = "Your mailbox size is 2107 KBytes.";
  mail.text = "Please tidy up.\n";
  mail.date = 0;
  mail.message_id = "1.2.3.korvel@example.org";
  return mail;
}

TEST(ComposeMail, WritesAPlainMessage) {
  Mail mail = Sample();
  mail.urgent = true;
  std::string text = ComposeMail(mail);
  // The leading line end ties each match to the start of a line. Date is the first header and has
  // none before it, so it is checked apart, without its value, which depends on the local time
  // zone.
  for (const char* line : {"\nFrom: \"Veldrane\" <postmaster@example.org>\n",
                           "\nTo: \"Tam Oakhurst\" <tam@example.org>\n",
                           "\nSubject: Your mailbox size is 2107 KBytes.\n",
                           "\nMessage-ID: <1.2.3.korvel@example.org>\n", "\nMIME-Version: 1.0\n",
                           "\nImportance: high\n", "\nAuto-Submitted: auto-generated\n",
                           "\nContent-Type: text/plain; charset=utf-8\n",
                           "\nContent-Transfer-Encoding: 8bit\n\nPlease tidy up.\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(text.rfind("Date: ", 0), 0u);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(ComposeMail, NoNameOrSubjectAddsAHeaderLine) {
  Mail mail = Sample();
  mail.subject = "hi\r\nBcc: everyone@example.net";
  mail.to.name = "Tam \"T\" O\nX-Evil: 1";
  mail.from.name = "M\xc3\xbcller";
  std::string text = ComposeMail(mail);
  EXPECT_EQ(text.find("\nBcc:"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nX-Evil:"), std::string::npos) << text;
  // The carriage return and the line feed each become a blank, hence two blanks before "Bcc:".
  EXPECT_NE(text.find("\nSubject: hi  Bcc: everyone@example.net\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nTo: \"Tam \\\"T\\\" O X-Evil: 1\" <tam@example.org>\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\nFrom: =?UTF-8?B?TcO8bGxlcg==?= <postmaster@example.org>\n"),
            std::string::npos)
      << text;
}

TEST(ComposeMail, AttachesTheReportAndEncodesLongLines) {
  Mail mail = Sample();
  // Past the 998 characters a line may have, so the text part goes in base64, where "aaa" reads
  // "YWFh".
  mail.text = std::string(1200, 'a') + "\n";
  mail.attachment = "MAILBOX.RPT";
  mail.attached = "report\n";
  std::string text = ComposeMail(mail);
  EXPECT_NE(text.find("Content-Type: multipart/mixed; boundary=\"=_korvel_1.2.3.korvel\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Content-Transfer-Encoding: base64\n\nYWFh"), std::string::npos);
  EXPECT_NE(text.find("Content-Disposition: attachment; filename=\"MAILBOX.RPT\"\n"
                      "Content-Transfer-Encoding: base64\n\ncmVwb3J0Cg==\n"),
            std::string::npos)
      << text;
  // The closing delimiter is 27 characters with its two line ends; its boundary takes the
  // Message-ID up to the "@".
  EXPECT_EQ(text.substr(text.size() - 27), "\n--=_korvel_1.2.3.korvel--\n");
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 998u);
  }
}

// Every header line within RFC 5322's 998, and 78 where blanks allow;
// encoded words of at most 75; a long attachment name in RFC 2231 form.
TEST(ComposeMail, HeaderLinesStayWithinTheirLimits) {
  // About 400 characters of short words, which must be folded at their blanks.
  std::string word_subject;
  for (int i = 0; i < 60; ++i) word_subject += "word" + std::to_string(i) + " ";
  // The rows, in turn: a subject that folds beside a name with a word too long to fold; ASCII
  // words so long that they are sent as encoded words; continuation bytes with no lead byte; and
  // one lead byte followed by far too many. In the last two, stepping back to a character's start
  // reaches zero, and the encoder must still move forward, taking up to 45 bytes.
  struct Row {
    std::string subject, name, attachment;
  } rows[] = {
      {word_subject, std::string(200, 'n') + " x", "MAILBOX.RPT"},
      {std::string(1200, 's'), std::string(1200, 'n'), std::string(300, 'A') + ".RPT"},
      {std::string(50, '\x80'), std::string(50, '\x80'), "M\xc3\xbcller.RPT"},
      {"\xc3" + std::string(100, '\xa0'), "", "a\"b.RPT"},
  };
  for (const Row& row : rows) {
    Mail mail = Sample();
    mail.subject = row.subject;
    mail.to.name = row.name;
    mail.attachment = row.attachment;
    mail.attached = "x\n";
    std::string text = ComposeMail(mail);
    std::string header = text.substr(0, text.find("\n\n"));
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = text.substr(start, end - start);
      EXPECT_LE(line.size(), 998u) << row.subject.substr(0, 20);
      // Only the top header's lines that are folded at blanks are held to 78; encoded words,
      // numbered parameters, the boundary and the date are composed without that folding.
      if (start < header.size() && line.find(' ') != std::string::npos &&
          line.find("=?") == std::string::npos && line.find("*=") == std::string::npos &&
          line.find("boundary=") == std::string::npos && line.rfind("Date:", 0) != 0) {
        std::size_t longest = 0, length = 0;
        for (char c : line) length = c == ' ' ? 0 : length + 1, longest = std::max(longest, length);
        // A line with a longer word may pass 78, since there is no blank inside the word to fold
        // at.
        if (longest < 70) {
          EXPECT_LE(line.size(), 78u) << line;
        }
      }
      for (std::size_t at = 0; (at = line.find("=?UTF-8?B?", at)) != std::string::npos; ++at) {
        // The search for the end starts after the ten-character opening, and the 2 counts the
        // closing "?=". A full word of 45 bytes gives 60 base64 digits and 12 characters around
        // them, 72 in all.
        EXPECT_LE(line.find("?=", at + 10) + 2 - at, 75u) << line;
      }
    }
    // The names that cannot go as a plain quoted value. The quote in the last row's name is turned
    // into "_" first, so that one stays plain.
    if (row.attachment.size() > 60 || row.attachment.find('\xc3') != std::string::npos) {
      EXPECT_NE(text.find("filename*0*=utf-8''"), std::string::npos) << row.attachment;
    }
  }
  Mail mail = Sample();
  mail.attachment = "M\xc3\xbcller.RPT";
  mail.attached = "x\n";
  // Short, but not ASCII, so it takes the numbered form in a single piece, its two UTF-8 bytes C3
  // BC each percent-encoded.
  EXPECT_NE(ComposeMail(mail).find(
                "Content-Disposition: attachment;\n filename*0*=utf-8''M%C3%BCller.RPT\n"),
            std::string::npos);
}

TEST(ComposeMail, Base64) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  // Five bytes leave one "=" of padding. The last byte is above 127 and must be widened as
  // unsigned, or its sign bits would overwrite the "b" before it.
  EXPECT_EQ(Base64("foob\xff"), "Zm9vYv8=");
}

}  // namespace
}  // namespace korvel::tools::mailhost
