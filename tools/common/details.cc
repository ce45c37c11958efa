// SPDX-License-Identifier: MIT
#include "common/details.h"

#include <algorithm>
#include <ctime>

#include "common/listing.h"
#include "common/text.h"

namespace korvel::tools {
namespace {

// Bytes as korvel's size warning counts them: whole KBytes of 1000, so
// that the table's total is the subject's figure.
std::string KBytes(long long bytes) {
  // The division drops the remainder: 120500 bytes show as 120 KBytes and 999 as 0. A negative
  // count shows as 0.
  return std::to_string(bytes <= 0 ? 0 : bytes / 1000) + " KBytes";
}

std::string Percent(long long part, long long whole) {
  if (whole <= 0) return "0 %";
  // Worked in double so that part * 100 cannot overflow; adding 0.5 before the cast rounds to the
  // nearest whole: 1878000 of 2000000 is 93.9, shown as 94. Rounded one by one, the shares need
  // not add up to 100.
  long long percent =
      static_cast<long long>(static_cast<double>(part) * 100.0 / static_cast<double>(whole) + 0.5);
  return std::to_string(percent) + " %";
}

}  // namespace

std::string WhereTheSpaceWent(std::vector<FolderFigures> folders) {
  if (folders.empty()) return "";
  // Stable, so folders of equal size stay in the order the store gave them.
  std::stable_sort(
      folders.begin(), folders.end(),
      [](const FolderFigures& a, const FolderFigures& b) { return a.bytes > b.bytes; });
  FolderFigures total{"Total", 0, 0};
  // The length of the heading "Folder", which also leaves room for "Total".
  std::size_t width = 6;
  for (const FolderFigures& folder : folders) {
    total.messages = SaturatingSum(total.messages, folder.messages);
    total.bytes = SaturatingSum(total.bytes, folder.bytes);
    width = std::max(width, folder.name.size());
  }
  // One very long folder name must not push the figures far to the right.
  width = std::min<std::size_t>(width, 40);
  auto row = [&](const std::string& name, const std::string& messages, const std::string& size,
                 const std::string& share) {
    return "  " + Left(name, width) + "  " + Right(messages, 8) + "  " + Right(size, 14) + "  " +
           Right(share, 5) + "\n";
  };
  std::string text = "\nWhere the space went:\n\n" + row("Folder", "Messages", "Size", "Share");
  for (const FolderFigures& folder : folders) {
    text += row(folder.name, std::to_string(folder.messages), KBytes(folder.bytes),
                Percent(folder.bytes, total.bytes));
  }
  return text + row(total.name, std::to_string(total.messages), KBytes(total.bytes), "100 %");
}

std::string OldMessagesText(CheckKind check, long long days, const Figures& old) {
  const std::string where(protocol::WordsOf(check).folder);
  // Nothing old gives no text at all, so a caller can append the result unconditionally.
  if (old.old <= 0) return "";
  std::string text = "\nYour " + where + " holds " + std::to_string(old.old) +
                     (old.old == 1 ? " message" : " messages") + " older than " +
                     std::to_string(days) + " days, " + KBytes(old.old_bytes) + " in all";
  if (old.oldest > 0) {
    std::time_t when = static_cast<std::time_t>(old.oldest);
    // Starts empty and stays so when localtime cannot convert the time; the sentence then ends
    // without a date. Ten characters and the terminator fit.
    char date[16] = "";
    if (const std::tm* parts = std::localtime(&when)) {
      std::strftime(date, sizeof date, "%Y-%m-%d", parts);
    }
    if (date[0] != '\0') text += "; the oldest is from " + std::string(date);
  }
  return text + ".\n";
}

}  // namespace korvel::tools
