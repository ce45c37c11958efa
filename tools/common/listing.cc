// SPDX-License-Identifier: MIT
#include "common/listing.h"

#include <cstdio>

#include "protocol/files.h"

namespace korvel::tools {
namespace {

// Prints fixed-width mailbox tables to standard output as the rows come in, keeping nothing but
// running totals. A constructor writes the title and column heads, Row prints a mailbox and adds
// it to the totals, and Finish sends those totals through Row once more as the closing row.
// Printing ignores errors on the way: the stream's error flag and a final flush give the result
// that Finish returns.
void Line(const std::string& text) { std::printf("%s\r\n", text.c_str()); }

bool Flushed() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

}  // namespace

SizeListing::SizeListing(const std::string& post_office) {
  Line("CHKSTAT 5.0  Mailbox statistics of post office " + post_office);
  Line("");
  // The head's first 21 bytes match a row's 20 for the name and one blank, so "Messages" ends in
  // column 29, above its numbers.
  Line(Left(std::string(protocol::kListingHeader), 21) + Right("Messages", 8) + " " +
       Right("Not Shared", 15) + " " + Right("Shared", 14) + " " + Right("Total", 10));
  Line(std::string(20, '-') + " " + std::string(8, '-') + " " + std::string(15, '-') + " " +
       std::string(14, '-') + " " + std::string(10, '-'));
}

void SizeListing::Row(const std::string& name, const Figures& figures) {
  Line(Left(name, 20) + " " + Right(std::to_string(figures.messages), 8) + " " +
       Right(std::to_string(figures.bytes), 15) + " " + Right(std::to_string(figures.shared), 14) +
       " " + Right(std::to_string(SaturatingSum(figures.bytes, figures.shared)), 10));
  // The sums come after the printing, so Finish can pass the totals themselves as figures and
  // still print them undoubled.
  messages_ = SaturatingSum(messages_, figures.messages);
  not_shared_ = SaturatingSum(not_shared_, figures.bytes);
  shared_ = SaturatingSum(shared_, figures.shared);
  ++mailboxes_;
}

bool SizeListing::Finish() {
  // Taken before Row, which would count the subtotal as one more mailbox. Row also adds the totals
  // to themselves, so Finish must be the last call, made once.
  std::size_t mailboxes = mailboxes_;
  Row(std::string(protocol::kListingEnd), {messages_, not_shared_, shared_, 0});
  Line(std::to_string(mailboxes) + " mailboxes listed");
  return Flushed();
}

AgeListing::AgeListing(const std::string& post_office, CheckKind check, long long days) {
  const protocol::CheckWords& words = protocol::WordsOf(check);
  Line("CHKSTAT 5.0  " + std::string(words.listing_folders) + " folders of post office " +
       post_office + ", messages older than " + std::to_string(days) + " days");
  Line("");
  // korvel locates its column by these words: the third "Msgs" after
  // the "Bytes".
  const std::string msgs(protocol::kMessagesColumn);
  Line(Left(std::string(protocol::kListingHeader), 21) + Right("Total " + msgs, 10) + " " +
       Right("Kept " + msgs, 10) + " " + Right(std::string(protocol::kBytesColumn), 10) + " " +
       Right("Old " + msgs, 9));
  Line(std::string(20, '-') + " " + std::string(10, '-') + " " + std::string(10, '-') + " " +
       std::string(10, '-') + " " + std::string(9, '-'));
  // korvel reads past the header up to its first row: the rule, then
  // blank lines.
  for (int i = 2; i < words.lines_after_header; ++i) Line("");
}

void AgeListing::Row(const std::string& name, const Figures& figures) {
  // The second number is what would stay: 12 messages with 5 old print 7.
  Line(Left(name, 20) + " " + Right(std::to_string(figures.messages), 10) + " " +
       Right(std::to_string(figures.messages - figures.old), 10) + " " +
       Right(std::to_string(figures.bytes), 10) + " " + Right(std::to_string(figures.old), 9));
  messages_ = SaturatingSum(messages_, figures.messages);
  old_ = SaturatingSum(old_, figures.old);
  bytes_ = SaturatingSum(bytes_, figures.bytes);
  ++mailboxes_;
}

bool AgeListing::Finish() {
  std::size_t mailboxes = mailboxes_;
  Row(std::string(protocol::kListingEnd), {messages_, bytes_, 0, old_});
  Line(std::to_string(mailboxes) + " mailboxes listed");
  return Flushed();
}

std::string Left(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string Right(const std::string& text, std::size_t width) {
  // A text too long keeps its end, where Left keeps the start: width 3 makes "345" of "12345"
  // here, and "123" there.
  if (text.size() >= width) return text.substr(text.size() - width);
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace korvel::tools
