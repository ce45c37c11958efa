// SPDX-License-Identifier: MIT
// korvel-report RECORD.json [OLDER.json ...] > report.html: one page of a
// run's record, older records giving the mailbox sizes over the nights.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system.h"
#include "report/report.h"

namespace {

int Usage() {
  std::cerr << "usage: korvel-report [--top N] RECORD.json [OLDER.json ...] > report.html\n";
  return 2;
}

}  // namespace

// The first path is the newest record and is read in full; the users of its largest mailboxes then
// decide which sizes are kept from the older records, so it must be read first.
int main(int argc, char** argv) {
  using namespace korvel::report;
  korvel::ReadyStandardStreams();  // the page's bytes as they are, on Windows too
  std::size_t top = 50;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--top" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      // Trailing text as in "12x" leaves `end` short of the terminator, and an empty value parses
      // as 0; both end in the usage text.
      if (*end != '\0' || value < 1 || value > 10000) return Usage();
      top = static_cast<std::size_t>(value);
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      // A "--top" with no value after it also lands here, while a lone "-" counts as a path.
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) return Usage();
  auto read = [&](const std::string& path, const std::set<std::string>* wanted) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot be opened");
    return ReadRecord(file, top, wanted);
  };
  // Kept outside the try block so that the error message can name the file being read.
  std::string current;
  try {
    current = paths[0];
    const Record newest = read(paths[0], nullptr);
    const std::set<std::string> users = HistoryUsers(newest);
    std::vector<Record> older;
    for (std::size_t i = 1; i < paths.size(); ++i) {
      current = paths[i];
      older.push_back(read(paths[i], &users));
    }
    const std::string page = RenderPage(newest, older);
    std::cout.write(page.data(), static_cast<std::streamsize>(page.size()));
    // Flushed before the test, since a full disk may show only when the buffered bytes go out.
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "korvel-report: the page could not be written\n";
      return 1;
    }
  } catch (const std::exception& error) {
    std::cerr << "korvel-report: " << current << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
