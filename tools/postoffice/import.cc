// IMPORT: the stand-in for the post office's import program, as far as
// KORVEL drives it.
//   IMPORT po password path @FILE
// reads the message in FILE ("Message:", "From: ", "To: " lines, a
// "Subject:" line, "Contents:", the text, then "Include: " and "File item: "
// lines naming files of the working directory) and delivers it: each
// recipient's copy is appended to MAILBAG.TXT in the data path.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/dos_file.h"
#include "platform/system.h"
#include "post_office_data.h"

namespace {

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  korvel::ReadyStandardStreams();  // the listing ends its lines itself
  using namespace korvel::tools;
  std::optional<PostOffice> office = OpenPostOffice("IMPORT", argc, argv, false);
  if (!office) return 1;
  std::optional<std::string> message =
      (argc >= 5 && argv[4][0] == '@') ? ReadDosFile(argv[4] + 1) : std::nullopt;
  if (!message || !StartsWith(*message, "Message:")) {
    std::printf("IMPORT: no message file given\r\n");
    return 1;
  }
  std::string from, subject, text, attachment;
  std::vector<std::string> recipients;
  bool contents = false;
  std::istringstream lines(*message);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (StartsWith(line, "File item: ")) {
      attachment = line.substr(11);
    } else if (StartsWith(line, "Include: ")) {
      std::optional<std::string> included = ReadDosFile(line.substr(9));
      if (!included) std::printf("IMPORT: include file %s not found\r\n", line.substr(9).c_str());
      text += included.value_or("");
    } else if (contents) {
      text += line + "\r\n";
    } else if (StartsWith(line, "From: ")) {
      from = line.substr(6);
    } else if (StartsWith(line, "To: ")) {
      recipients.push_back(line.substr(4));
    } else if (StartsWith(line, "Subject:")) {
      subject = line.substr(8);
    } else if (line == "Contents:") {
      contents = true;
    }
  }
  std::string bag;
  for (const std::string& recipient : recipients) {
    bag += "==== To: " + recipient + "\r\nFrom: " + from + "\r\nSubject:" + subject + "\r\n" + text;
    if (!attachment.empty()) bag += "[attached: " + attachment + "]\r\n";
  }
  // Deliveries are appended to the mail bag, each message in one write, so
  // that a delivery never rewrites another and a killed IMPORT leaves no
  // message half delivered.
  if (!AppendWhole(office->data_path + "/MAILBAG.TXT", bag)) {
    std::printf("IMPORT: cannot deliver to %s\r\n", office->data_path.c_str());
    return 1;
  }
  std::printf("IMPORT 5.0: message from %s delivered to %zu recipient(s)\r\n", from.c_str(),
              recipients.size());
  return 0;
}
