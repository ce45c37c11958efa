/*
 * Turns a POSTOFF.DAT store into a PostOffice and appends bytes to files, both through the
 * platform's FileSystem. OpenPostOffice hands ReadStore a callback that collects the fields line
 * by line, and whose return value decides whether the reading goes on. The collected name and
 * password are compared with the command's arguments only after the reading ends, so a caller gets
 * a checked post office or nothing.
 */
#include "post_office_data.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "common/fields.h"
#include "platform/dos_names.h"
#include "platform/system.h"

namespace korvel::tools {
namespace {

// A number of the store, held to the range of `T`: a size past it is
// taken as the largest, never wrapped.
template <class T>
T Number(const std::string& text) {
  // Text with no leading number gives 0, and strtoll itself stops at the ends of long long. For
  // int, "3000000000" is then cut to 2147483647.
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  if (value < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  return static_cast<T>(value);
}

std::vector<int> Ages(std::string_view text) {
  std::vector<int> ages;
  for (const std::string& age : Split(text, ',')) {
    // An empty piece is skipped because Number would make it an age of 0 days.
    if (!age.empty()) ages.push_back(Number<int>(age));
  }
  return ages;
}

// The store line by line, each with its CR taken off, until `line`
// returns false. It is opened as korvel opens its files: an ordinary file
// only, and never waiting on one that is not.
template <class Line>
bool ReadStore(const std::string& path, Line&& line) {
  std::unique_ptr<FileSystem> files = MakeSystemFileSystem();
  FileHandle handle;
  std::string full_name;
  if (files->Open(path, OpenMode::kRead, handle, full_name) != ErrorCode::kNone) return false;
  std::string text;
  char buffer[65536];
  std::size_t got = 0;
  bool more = true;
  // `text` carries the unfinished end of one block over to the next, so a line may span any number
  // of reads.
  while (more && files->Read(handle, buffer, sizeof buffer, got) == ErrorCode::kNone && got > 0) {
    text.append(buffer, got);
    std::size_t start = 0;
    for (std::size_t end; more && (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      std::string_view row(text.data() + start, end - start);
      while (!row.empty() && row.back() == '\r') row.remove_suffix(1);
      more = line(row);
    }
    // Drops the lines already handed on. The views given to `line` point into `text`, so a
    // callback must copy what it keeps.
    text.erase(0, start);
  }
  // A last line without a newline is still handed on, unless the callback has already asked to
  // stop.
  if (more && !text.empty()) {
    std::string_view row(text);
    while (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    line(row);
  }
  files->Close(handle);
  return true;
}

}  // namespace

std::optional<PostOffice> OpenPostOffice(const std::string& program, int argc, char** argv,
                                         bool with_mailboxes) {
  if (argc < 4) {
    std::printf("%s: usage: %s postoffice password path ...\r\n", program.c_str(), program.c_str());
    return std::nullopt;
  }
  PostOffice office;
  office.data_path = argv[3];
  for (char& c : office.data_path) {
    if (c == '\\') c = '/';
  }
  bool named = false, guarded = false;
  bool found = ReadStore(office.data_path + "/POSTOFF.DAT", [&](std::string_view line) {
    if (line.empty() || line[0] == ';') return true;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return true;
    std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
    if (SameDosName(key, "PONAME")) named = true, office.name = value;
    if (SameDosName(key, "PASSWORD")) guarded = true, office.password = value;
    if (SameDosName(key, "USER")) {
      // Without mailboxes the first USER line ends the reading once both PONAME and PASSWORD have
      // been seen; until then it goes on past USER lines.
      if (!with_mailboxes) return !(named && guarded);
      std::vector<std::string> fields = Split(value, '|');
      // A short line gets empty fields for the missing ones, so "USER=ANN|500" has 0 shared bytes
      // and no ages.
      fields.resize(5);
      office.mailboxes.push_back({fields[0], Number<long long>(fields[1]),
                                  Number<long long>(fields[2]), Ages(fields[3]), Ages(fields[4])});
    }
    return true;
  });
  if (!found) {
    std::printf("%s: no post office at %s\r\n", program.c_str(), argv[3]);
    return std::nullopt;
  }
  if (!SameDosName(office.name, argv[1]) || !SameDosName(office.password, argv[2])) {
    std::printf("%s: invalid post office name or password\r\n", program.c_str());
    return std::nullopt;
  }
  return office;
}

bool AppendWhole(const std::string& path, const std::string& bytes) {
  std::unique_ptr<FileSystem> files = MakeSystemFileSystem();
  FileHandle handle;
  std::string full_name;
  if (files->Open(path, OpenMode::kAppend, handle, full_name) != ErrorCode::kNone) return false;
  ErrorCode code = files->Write(handle, bytes);
  // The file is closed even when the write failed, and the write's own result is reported after
  // that.
  if (files->Close(handle) != ErrorCode::kNone) return false;
  return code == ErrorCode::kNone;
}

}  // namespace korvel::tools
