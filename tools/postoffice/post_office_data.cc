#include "post_office_data.h"

#include <cstdio>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/posix/posix_platform.h"

namespace korvel::tools {
namespace {

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    std::size_t at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::vector<int> Ages(std::string_view text) {
  std::vector<int> ages;
  for (const std::string& age : Split(text, ',')) {
    if (!age.empty()) ages.push_back(std::atoi(age.c_str()));
  }
  return ages;
}

std::optional<std::string> ReadPath(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string content;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    content.append(buffer, n);
  }
  std::fclose(file);
  return content;
}

// The store line by line, each with its CR taken off, until `line`
// returns false.
template <class Line>
bool ReadStore(const std::string& path, Line&& line) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string text;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    text += buffer;
    if (text.back() != '\n' && !std::feof(file)) continue;  // a line longer than the buffer
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!line(std::string_view(text))) break;
    text.clear();
  }
  std::fclose(file);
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
      if (!with_mailboxes) return !(named && guarded);
      std::vector<std::string> fields = Split(value, '|');
      fields.resize(5);
      office.mailboxes.push_back({fields[0], std::atoll(fields[1].c_str()),
                                  std::atoll(fields[2].c_str()), Ages(fields[3]), Ages(fields[4])});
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

std::optional<std::string> ReadDosFile(const std::string& name) {
  PosixFileSystem files;
  FileHandle handle;
  std::string full_name;
  if (files.Open(name, OpenMode::kRead, handle, full_name) != ErrorCode::kNone) return std::nullopt;
  files.Close(handle);
  return ReadPath(full_name);
}

bool WriteDosFile(const std::string& name, const std::string& content, bool append) {
  PosixFileSystem files;
  FileHandle handle;
  std::string full_name;
  if (files.Open(name, OpenMode::kWrite, handle, full_name) != ErrorCode::kNone) return false;
  files.Close(handle);
  FILE* file = std::fopen(full_name.c_str(), append ? "ab" : "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  return std::fclose(file) == 0 && ok;
}

std::string Left(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string Right(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text.substr(text.size() - width);
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace korvel::tools
