#include "post_office_data.h"

#include <cstdio>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/system.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace korvel::tools {
namespace {

#ifdef _WIN32
// Listings end their lines with CR LF themselves: standard output must not
// add a CR of its own.
[[maybe_unused]] const int kBinaryOutput = _setmode(_fileno(stdout), _O_BINARY);
#endif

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
  std::unique_ptr<FileSystem> files = MakeSystemFileSystem();
  FileHandle handle;
  std::string full_name;
  if (files->Open(name, OpenMode::kRead, handle, full_name) != ErrorCode::kNone) {
    return std::nullopt;
  }
  std::string content;
  char buffer[65536];
  std::size_t got = 0;
  ErrorCode code;
  while ((code = files->Read(handle, buffer, sizeof buffer, got)) == ErrorCode::kNone && got > 0) {
    content.append(buffer, got);
  }
  files->Close(handle);
  if (code != ErrorCode::kNone) return std::nullopt;
  return content;
}

bool WriteDosFile(const std::string& name, const std::string& content) {
  std::unique_ptr<FileSystem> files = MakeSystemFileSystem();
  FileHandle handle;
  std::string full_name;
  if (files->Open(name, OpenMode::kWrite, handle, full_name) != ErrorCode::kNone) return false;
  ErrorCode code = files->Truncate(handle);
  if (code == ErrorCode::kNone) code = files->Write(handle, content);
  if (files->Close(handle) != ErrorCode::kNone) return false;
  return code == ErrorCode::kNone;
}

#ifdef _WIN32
// Append access alone makes Windows put every write at the end of the file
// (the C runtime's O_APPEND only seeks there first, which two writers race).
bool AppendWhole(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
  return CloseHandle(file) && whole;
}
#else
bool AppendWhole(const std::string& path, const std::string& bytes) {
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (file < 0) return false;
  bool whole = write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(file) == 0 && whole;
}
#endif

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
