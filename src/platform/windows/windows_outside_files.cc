// SPDX-License-Identifier: MIT
#include "platform/windows/windows_outside_files.h"

#include <windows.h>

#include <vector>

#include "platform/windows/windows_text.h"

namespace korvel {
namespace {

// Writes files at paths given in UTF-8 so that the target name changes only once the content is
// complete. Create opens a temporary file beside the target, Write fills it, and Commit flushes,
// closes and renames it over the target; an object destroyed without a successful Commit deletes
// its temporary file. The first write error is kept and reported by Commit, with the path and the
// Windows error number. Directory creation and two queries for a run's record stand apart from
// this.
std::string Why(const std::string& path, DWORD error) {
  return path + ": Windows error " + std::to_string(error);
}

class WindowsNewFile : public NewFile {
 public:
  WindowsNewFile(std::string path, std::wstring temporary, HANDLE file)
      : path_(std::move(path)), temporary_(std::move(temporary)), file_(file) {}
  // The handle is closed before the deletion, because the file was opened without sharing and
  // could not be deleted while open.
  ~WindowsNewFile() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    if (!committed_) DeleteFileW(temporary_.c_str());
  }
  void Write(std::string_view bytes) override {
    while (error_ == 0 && !bytes.empty()) {
      // WriteFile takes a 32-bit count, so large content goes out in pieces: 2.5 GiB as 1, 1 and
      // 0.5 GiB. The loop advances by what was really written.
      const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(file_, bytes.data(), chunk, &written, nullptr)) {
        error_ = GetLastError();
        return;
      }
      bytes.remove_prefix(written);
    }
  }
  bool Commit(std::string& problem) override {
    // Flushing comes before the rename, so that the target name does not come to stand for content
    // not yet on disk.
    if (error_ == 0 && !FlushFileBuffers(file_)) error_ = GetLastError();
    // An open, unshared file cannot be renamed. Clearing file_ keeps the destructor from closing
    // the handle twice.
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (error_ == 0 && !MoveFileExW(temporary_.c_str(), FromUtf8(path_).c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error_ = GetLastError();
    }
    if (error_ != 0) {
      problem = Why(path_, error_);
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  std::string path_;
  std::wstring temporary_;
  HANDLE file_;
  DWORD error_ = 0;
  bool committed_ = false;
};

class WindowsOutsideFiles : public OutsideFiles {
 public:
  std::unique_ptr<NewFile> Create(const std::string& path, std::string& problem) override {
    // With a trailing separator the suffix added below would name a file inside the directory.
    if (path.empty() || path.back() == '/' || path.back() == '\\') {
      problem = Why(path, ERROR_DIRECTORY);
      return nullptr;
    }
    // Beside the named file, under a name no other run takes.
    const std::wstring wide = FromUtf8(path);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const std::wstring temporary = wide + L".korvel-" + std::to_wstring(GetCurrentProcessId()) +
                                     L"-" + std::to_wstring(attempt);
      // CREATE_NEW fails on an existing name instead of opening it, so a leftover
      // out.txt.korvel-1234-0 only moves process 1234 on to out.txt.korvel-1234-1.
      HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        return std::make_unique<WindowsNewFile>(path, temporary, file);
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        problem = Why(path, error);
        return nullptr;
      }
    }
    problem = Why(path, ERROR_FILE_EXISTS);
    return nullptr;
  }

  bool MakeDirectory(const std::string& path, std::string& problem) override {
    const std::wstring wide = FromUtf8(path);
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    // Taken before the attribute query, which can overwrite the last error. An existing directory
    // counts as success; an existing file is reported as ERROR_DIRECTORY.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return true;
    problem = Why(path, error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error);
    return false;
  }
};

}  // namespace

std::unique_ptr<OutsideFiles> MakeWindowsOutsideFiles() {
  return std::make_unique<WindowsOutsideFiles>();
}

std::string WindowsHostName() {
  wchar_t name[256];
  DWORD size = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "";
  return Utf8(std::wstring_view(name, size));
}

std::string WindowsWorkingDirectory() {
  // This size includes the final null, the second call's result does not: C:\work gives 8, then 7.
  // A result of `size` or more means the directory changed to a longer one in between.
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return "";
  std::vector<wchar_t> path(size);
  const DWORD got = GetCurrentDirectoryW(size, path.data());
  if (got == 0 || got >= size) return "";
  return Utf8(std::wstring_view(path.data(), got));
}

}  // namespace korvel
