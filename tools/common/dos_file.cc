// SPDX-License-Identifier: MIT
#include "common/dos_file.h"

#include <memory>

#include "platform/system.h"

namespace korvel::tools {

// Reads and writes files of the working directory through the system's FileSystem, whole with two
// functions or in pieces with DosFileWriter. A writer is used in the order Open, Write as often as
// needed, Close. Write reports nothing: a failure is remembered in sound_ and comes out in the
// result of Close, so a caller must look at that.
std::optional<std::string> ReadDosFile(const std::string& name) {
  // Only a file of the working directory itself, and not a link to one
  // elsewhere: what is read here may be mailed.
  if (name.find_first_of("/\\:") != std::string::npos) return std::nullopt;
  std::unique_ptr<FileSystem> files = MakeSystemFileSystem();
  FileHandle handle;
  std::string full_name;
  if (files->Open(name, OpenMode::kReadPlain, handle, full_name) != ErrorCode::kNone) {
    return std::nullopt;
  }
  std::string content;
  char buffer[65536];
  std::size_t got = 0;
  ErrorCode code;
  // Ends at a read of no bytes, the end of the file, or at an error; code tells the two apart
  // below, and after an error the part already read is dropped.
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
  // Emptied first, so that a short text leaves no tail of a longer one before it.
  ErrorCode code = files->Truncate(handle);
  if (code == ErrorCode::kNone) code = files->Write(handle, content);
  // Closed even after a failed truncation or write, whose code still decides the result.
  if (files->Close(handle) != ErrorCode::kNone) return false;
  return code == ErrorCode::kNone;
}

DosFileWriter::DosFileWriter() = default;

// Gives back the handle only; bytes still in pending_ are written by Close, not here.
DosFileWriter::~DosFileWriter() {
  if (open_) files_->Close(handle_);
}

bool DosFileWriter::Open(const std::string& name) {
  files_ = MakeSystemFileSystem();
  std::string full_name;
  if (files_->Open(name, OpenMode::kWrite, handle_, full_name) != ErrorCode::kNone) return false;
  // Set before the truncation, so the handle is closed even if that fails.
  open_ = true;
  sound_ = files_->Truncate(handle_) == ErrorCode::kNone;
  return sound_;
}

void DosFileWriter::Write(std::string_view bytes) {
  if (!open_) return;
  pending_.append(bytes);
  if (pending_.size() >= 65536) Flush();
}

bool DosFileWriter::Flush() {
  // After one failed write no later block is tried, which leaves no gap in the middle of the file.
  // The pending bytes go either way, so memory stays bounded.
  if (sound_ && !pending_.empty()) sound_ = files_->Write(handle_, pending_) == ErrorCode::kNone;
  pending_.clear();
  return sound_;
}

bool DosFileWriter::Close() {
  if (!open_) return false;
  Flush();
  open_ = false;
  return files_->Close(handle_) == ErrorCode::kNone && sound_;
}

}  // namespace korvel::tools
