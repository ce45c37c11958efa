// SPDX-License-Identifier: MIT
#include "text/channels.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_names.h"
#include "text/failure.h"
#include "text/integers.h"
#include "text/numbers.h"
#include "text/text_ops.h"

namespace korvel {
namespace {

constexpr std::size_t kBufferSize = 4096;
constexpr char kCtrlZ = 26;

// The first byte in [start, stop) that ReadLine must look at by itself:
// CR, LF, NUL or Ctrl-Z; or the end of a window of ordinary bytes. memchr
// runs through many bytes at a time, and lines rarely hold any but their
// CR; the window keeps a file of such bytes from being searched again and
// again to its end.
const char* FirstSpecial(const char* start, const char* stop) {
  constexpr std::ptrdiff_t kWindow = 256;
  const char* first = stop - start > kWindow ? start + kWindow : stop;
  for (char c : {'\r', '\n', '\0', kCtrlZ}) {
    if (const void* at = std::memchr(start, c, static_cast<std::size_t>(first - start))) {
      first = static_cast<const char*>(at);
    }
  }
  return first;
}

}  // namespace

Channels::~Channels() { CloseAll(); }

int Channels::FreeChannel() const {
  for (int channel = 1; channel <= kMaxChannel; ++channel) {
    if (channels_[channel].mode == Mode::kClosed) return channel;
  }
  RaiseError(ErrorCode::kTooManyFiles);
  return 0;
}

Channels::Channel& Channels::Open(int channel) {
  if (channel < 1 || channel > kMaxChannel || channels_[channel].mode == Mode::kClosed) {
    RaiseError(ErrorCode::kBadFileNameOrNumber);
  }
  return channels_[channel];
}

void Channels::CheckNewChannel(std::string_view name, int channel) const {
  if (name.empty() || channel < 1 || channel > kMaxChannel) {
    RaiseError(ErrorCode::kBadFileNameOrNumber);
  }
  if (channels_[channel].mode != Mode::kClosed) RaiseError(ErrorCode::kFileAlreadyOpen);
}

void Channels::OpenAs(std::string_view name, int channel, OpenMode open_mode, Mode mode) {
  CheckNewChannel(name, channel);
  FileHandle handle;
  std::string full_name;
  RaiseError(files_.Open(name, open_mode, handle, full_name));
  if (mode == Mode::kWrite) {
    for (const Channel& other : channels_) {
      if (other.mode != Mode::kClosed && other.full_name == full_name) {
        files_.Close(handle);
        RaiseError(ErrorCode::kFileAlreadyOpen);
      }
    }
  }
  Channel& file = channels_[channel];
  file = Channel{};
  file.mode = mode;
  file.name = DosUpper(name);
  file.full_name = std::move(full_name);
  file.handle = handle;
}

void Channels::OpenRead(std::string_view name, int channel) {
  OpenAs(name, channel, OpenMode::kRead, Mode::kRead);
}

void Channels::OpenWrite(std::string_view name, int channel) {
  try {
    OpenAs(name, channel, OpenMode::kReplace, Mode::kWrite);
  } catch (const Failure&) {
    NotWritten(DosUpper(name));
    throw;
  }
}

void Channels::NotWritten(const std::string& name) {
  if (name.empty()) return;
  failed_.insert(name);
  if (std::find(not_written_.begin(), not_written_.end(), name) == not_written_.end()) {
    not_written_.push_back(name);
  }
}

bool Channels::WrittenWhole(std::string_view name) const {
  return failed_.count(DosUpper(name)) == 0;
}

bool Channels::ProbeTextFile(std::string_view name) {
  int channel = FreeChannel();
  try {
    OpenAs(name, channel, OpenMode::kProbe, Mode::kProbe);
  } catch (const Failure& failure) {
    // A file that may be read but not written (settings kept read-only
    // for the user a service runs as) is there all the same.
    if (failure.code != ErrorCode::kPathFileAccessError) throw;
    OpenAs(name, channel, OpenMode::kRead, Mode::kProbe);
  }
  std::int32_t length = 0;
  try {
    length = FileLength(channel);
  } catch (const Failure&) {
    CloseChannel(channel);
    throw;
  }
  CloseChannel(channel);
  return length != 0;
}

std::int32_t Channels::FileLength(int channel) {
  Channel& file = Open(channel);
  std::int64_t length = 0;
  RaiseError(files_.Length(file.handle, length));
  if (file.mode == Mode::kWrite) length += static_cast<std::int64_t>(file.buffer.size());
  return Wrap32(length);
}

bool Channels::Fill(Channel& file) {
  if (file.read_position < file.buffer.size()) return true;
  if (file.source_exhausted) return false;
  file.buffer.resize(kBufferSize);
  std::size_t got = 0;
  ErrorCode code = files_.Read(file.handle, file.buffer.data(), kBufferSize, got);
  file.buffer.resize(code == ErrorCode::kNone ? got : 0);
  file.read_position = 0;
  RaiseError(code);
  if (got == 0) file.source_exhausted = true;
  return got != 0;
}

bool Channels::AtEnd(int channel) {
  Channel& file = Open(channel);
  if (file.mode != Mode::kRead) RaiseError(ErrorCode::kBadFileMode);
  return !Fill(file) || file.buffer[file.read_position] == kCtrlZ;
}

std::string Channels::ReadLine(int channel) {
  std::string line;
  ReadLine(channel, line);
  return line;
}

void Channels::ReadLine(int channel, std::string& destination) {
  Channel& file = Open(channel);
  if (file.mode != Mode::kRead || AtEnd(channel)) RaiseError(ErrorCode::kInputPastEndOfFile);
  // Built in the channel's own buffer and swapped in whole, so that a
  // failure leaves the destination as it was and no line costs an
  // allocation once the buffers have grown.
  std::string& line = file.line;
  line.clear();
  bool too_long = false;
  bool after_lone_lf = false;
  // A line too long for a text is read to its end but not kept, so that
  // memory stays bounded whatever the file holds.
  auto keep = [&](const char* bytes, std::size_t count) {
    std::size_t room = kMaxTextLength - line.size();
    if (count > room) too_long = true;
    line.append(bytes, std::min(count, room));
  };
  while (Fill(file)) {
    // Ordinary bytes are taken a run at a time; only CR, LF, NUL and
    // Ctrl-Z need a look of their own.
    const char* start = file.buffer.data() + file.read_position;
    const char* stop = file.buffer.data() + file.buffer.size();
    const char* plain = FirstSpecial(start, stop);
    if (plain > start) {
      keep(start, static_cast<std::size_t>(plain - start));
      file.read_position += static_cast<std::size_t>(plain - start);
      after_lone_lf = false;
      continue;
    }
    char c = *start;
    if (c == kCtrlZ) break;  // stays unread: the data ends here for good
    ++file.read_position;
    if (c == '\0') continue;
    if (c == '\r' && !after_lone_lf) {
      if (Fill(file) && file.buffer[file.read_position] == '\n') ++file.read_position;
      break;
    }
    after_lone_lf = c == '\n';
    keep(&c, 1);
  }
  // The line is consumed either way, so that a reading loop moves on.
  if (too_long) RaiseError(ErrorCode::kOutOfStringSpace);
  destination.swap(line);
}

// A file that could not be written whole is thrown away: the file of its
// name stays as it was.
void Channels::Discard(Channel& file) {
  files_.Abandon(file.handle);
  NotWritten(file.name);
  file = Channel{};
}

void Channels::Flush(Channel& file) {
  ErrorCode code = ErrorCode::kNone;
  if (!file.buffer.empty()) code = files_.Write(file.handle, file.buffer);
  file.buffer.clear();
  if (code != ErrorCode::kNone) {
    Discard(file);
    RaiseError(code);
  }
}

void Channels::Append(int channel, std::string_view bytes) {
  Channel& file = Open(channel);
  if (file.mode != Mode::kWrite) RaiseError(ErrorCode::kBadFileMode);
  file.buffer.append(bytes);
  if (file.buffer.size() >= kBufferSize) Flush(file);
}

// A CR or LF inside a text would end a line that IMPORT or a reader sees:
// a file line ends only where WriteLine ends it, so each is written as a
// blank.
void Channels::WriteText(int channel, std::string_view text) {
  if (text.find_first_of("\r\n") == std::string_view::npos) return Append(channel, text);
  std::string one_line(text);
  std::replace_if(
      one_line.begin(), one_line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  Append(channel, one_line);
}

void Channels::WriteNumber(int channel, std::int64_t value) {
  WriteText(channel, FormatNumber(value) + " ");
}

void Channels::WriteLine(int channel, std::string_view text) {
  WriteText(channel, text);
  Append(channel, "\r\n");
}

void Channels::CloseChannel(int channel) {
  if (channel < 1 || channel > kMaxChannel || channels_[channel].mode == Mode::kClosed) return;
  Channel& file = channels_[channel];
  const bool written = file.mode == Mode::kWrite;
  if (written) Flush(file);  // a failure has closed it
  ErrorCode code = files_.Close(file.handle);
  if (written) {
    if (code == ErrorCode::kNone) {
      failed_.erase(file.name);
    } else {
      NotWritten(file.name);
    }
  }
  file = Channel{};
  RaiseError(code);
}

void Channels::CloseAll() {
  for (int channel = 1; channel <= kMaxChannel; ++channel) {
    try {
      CloseChannel(channel);
    } catch (const Failure&) {
      // The run is ending; what could not be written is lost.
    }
  }
}

void Channels::DeleteFile(std::string_view name) {
  if (name.empty()) RaiseError(ErrorCode::kBadFileNameOrNumber);
  std::vector<std::string> matches;
  RaiseError(files_.Match(name, matches));
  for (const std::string& full_name : matches) {
    for (const Channel& file : channels_) {
      if (file.mode != Mode::kClosed && file.full_name == full_name) {
        RaiseError(ErrorCode::kFileAlreadyOpen);
      }
    }
    RaiseError(files_.Remove(full_name));
  }
}

FileIdentity Channels::Identify(std::string_view name) {
  if (name.empty()) RaiseError(ErrorCode::kBadFileNameOrNumber);
  FileIdentity identity;
  RaiseError(files_.Identify(name, identity));
  return identity;
}

int Channels::OpenCount() const {
  int count = 0;
  for (const Channel& file : channels_) count += file.mode != Mode::kClosed;
  return count;
}

}  // namespace korvel
