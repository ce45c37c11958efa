// SPDX-License-Identifier: MIT
#include "platform/fake_platform.h"

#include <algorithm>

#include "platform/dos_names.h"

namespace korvel {

// Keeps console, files and child processes in memory, so that a test can prepare input and
// failures and then read back what was done. Files are keyed by their name in capitals, and each
// open handle has its own position. File calls ask for an injected failure before they change any
// contents; a handle opened to replace gathers its bytes apart and stores them only at a
// successful close. The process runner puts prepared output into the same file system, where the
// code under test can open it.
void FakeConsole::Write(std::string_view bytes) {
  output.append(bytes);
  transcript.append(bytes);
}

// Leaves output alone: screen actions are marked in the transcript only, in order with the text
// around them.
void FakeConsole::ClearScreen() { transcript += "{clear}"; }

void FakeConsole::SetColours(int foreground, int background) {
  transcript += "{colour " + std::to_string(foreground) + "," + std::to_string(background) + "}";
}

bool FakeConsole::ReadKey() {
  // Notes how much had been written when a key was awaited, also when no key is left.
  flushed = output.size();
  if (keys == 0) return false;
  --keys;
  ++keys_read;
  return true;
}

namespace {

// The longest name a directory entry may have, as on the real systems.
constexpr std::size_t kLongestName = 255;

// The fake's working directory has no subdirectories: a name with a path
// names a directory that is not there.
bool NamesADirectory(std::string_view name) {
  // A colon counts as well, so "C:A.TXT" is refused just like "SUB\A.TXT".
  return name.find_first_of("\\/:") != std::string_view::npos;
}

}  // namespace

ErrorCode FakeFileSystem::Injected(FileCall call, const std::string& key) const {
  // A failure set for this very file wins over one set under the empty name, which applies to
  // every file for that call.
  for (const std::string& name : {key, std::string()}) {
    auto it = failures_.find({call, name});
    if (it != failures_.end()) return it->second;
  }
  return ErrorCode::kNone;
}

ErrorCode FakeFileSystem::Open(std::string_view name, OpenMode mode, FileHandle& handle,
                               std::string& full_name) {
  std::string key = DosUpper(name);
  // Counts attempts, so an open that fails below is counted too.
  ++opens[key];
  if (ErrorCode code = Injected(FileCall::kOpen, key); code != ErrorCode::kNone) return code;
  const bool reading = mode == OpenMode::kRead || mode == OpenMode::kReadPlain;
  if (key.empty() || key.size() > kLongestName) return ErrorCode::kBadFileName;
  if (NamesADirectory(key)) return ErrorCode::kPathNotFound;
  // At the limit a read reports a missing file, while the other modes report too many files.
  if (OpenHandles() >= max_open) {
    return reading ? ErrorCode::kFileNotFound : ErrorCode::kTooManyFiles;
  }
  auto it = files_.find(key);
  if (it == files_.end()) {
    if (reading) return ErrorCode::kFileNotFound;
    // A replace creates nothing yet, so the iterator may still be at the end here. Only append
    // mode looks through it below, and by then the file exists.
    if (mode != OpenMode::kReplace) it = files_.emplace(key, File{key, "", false}).first;
  } else if (!reading && it->second.read_only) {
    return ErrorCode::kPathFileAccessError;
  }
  handle = next_handle_++;
  std::size_t position = mode == OpenMode::kAppend ? it->second.data.size() : 0;
  handles_[handle] = {key, position, mode == OpenMode::kReplace, ""};
  full_name = key;
  return ErrorCode::kNone;
}

ErrorCode FakeFileSystem::Read(FileHandle handle, char* buffer, std::size_t size,
                               std::size_t& got) {
  Handle& open = handles_.at(handle);
  if (ErrorCode code = Injected(FileCall::kRead, open.key); code != ErrorCode::kNone) return code;
  const std::string& data = files_.at(open.key).data;
  // Gives what is left, at most size: with 10 bytes, position 8 and size 5, got is 2. At or past
  // the end got is 0 and the call still succeeds.
  got = open.position >= data.size() ? 0 : std::min(size, data.size() - open.position);
  std::copy_n(data.data() + open.position, got, buffer);
  open.position += got;
  return ErrorCode::kNone;
}

ErrorCode FakeFileSystem::Write(FileHandle handle, std::string_view bytes) {
  Handle& open = handles_.at(handle);
  if (ErrorCode code = Injected(FileCall::kWrite, open.key); code != ErrorCode::kNone) return code;
  // A replacing handle leaves the stored version as it is until Close puts its bytes in place.
  if (!open.replacing) files_.at(open.key).version = next_version_++;
  std::string& data = open.replacing ? open.pending : files_.at(open.key).data;
  // Grows the data first so that the replacement overwrites in place and never shortens it: 4
  // bytes at position 3 of a 5-byte file make 7, while 1 byte at position 0 leaves 5.
  data.resize(std::max(data.size(), open.position + bytes.size()));
  data.replace(open.position, bytes.size(), bytes);
  open.position += bytes.size();
  return ErrorCode::kNone;
}

ErrorCode FakeFileSystem::Truncate(FileHandle handle) {
  Handle& open = handles_.at(handle);
  if (ErrorCode code = Injected(FileCall::kTruncate, open.key); code != ErrorCode::kNone) {
    return code;
  }
  (open.replacing ? open.pending : files_.at(open.key).data).clear();
  // The next write must start at the beginning; an old position would leave a gap of zero bytes
  // before it.
  open.position = 0;
  return ErrorCode::kNone;
}

ErrorCode FakeFileSystem::Length(FileHandle handle, std::int64_t& length) {
  const Handle& open = handles_.at(handle);
  if (ErrorCode code = Injected(FileCall::kLength, open.key); code != ErrorCode::kNone) {
    return code;
  }
  length =
      static_cast<std::int64_t>((open.replacing ? open.pending : files_.at(open.key).data).size());
  return ErrorCode::kNone;
}

ErrorCode FakeFileSystem::Close(FileHandle handle) {
  // The handle is given up before the failure is looked up, so a failed close still frees it. The
  // pending bytes of a replace are then lost and the old file stays.
  Handle open = std::move(handles_.at(handle));
  handles_.erase(handle);
  ErrorCode code = Injected(FileCall::kClose, open.key);
  if (code == ErrorCode::kNone && open.replacing) {
    // An existing entry keeps its stored spelling and only gets new data and a new version.
    auto it = files_.try_emplace(open.key, File{open.key, "", false}).first;
    it->second.data = std::move(open.pending);
    it->second.version = next_version_++;
  }
  return code;
}

// Drops a replace without a trace; bytes written in the other modes are already in the file and
// stay.
void FakeFileSystem::Abandon(FileHandle handle) { handles_.erase(handle); }

ErrorCode FakeFileSystem::Match(std::string_view pattern, std::vector<std::string>& full_names) {
  if (ErrorCode code = Injected(FileCall::kMatch, DosUpper(pattern)); code != ErrorCode::kNone) {
    return code;
  }
  std::vector<std::string> found;
  for (const auto& [key, file] : files_) {
    // Names that begin with a dot are never listed, even for "*.*".
    if (key[0] != '.' && DosPatternMatches(pattern, key)) found.push_back(key);
  }
  if (found.empty()) return ErrorCode::kFileNotFound;
  full_names = std::move(found);
  return ErrorCode::kNone;
}

ErrorCode FakeFileSystem::Remove(const std::string& full_name) {
  if (ErrorCode code = Injected(FileCall::kRemove, full_name); code != ErrorCode::kNone) {
    return code;
  }
  // The name is looked up as given, without folding, so it must be in capitals, as Open and Match
  // return it.
  auto it = files_.find(full_name);
  if (it == files_.end()) return ErrorCode::kFileNotFound;
  if (it->second.read_only) return ErrorCode::kPathFileAccessError;
  files_.erase(it);
  return ErrorCode::kNone;
}

void FakeFileSystem::Put(std::string_view name, std::string data) {
  // Replaces the whole entry: the spelling is the caller's, a read-only mark is gone and the
  // version is new.
  files_[DosUpper(name)] = File{std::string(name), std::move(data), false, next_version_++};
}

ErrorCode FakeFileSystem::Identify(std::string_view name, FileIdentity& identity) {
  ++identify_calls;
  std::string key = DosUpper(name);
  if (ErrorCode code = Injected(FileCall::kIdentify, key); code != ErrorCode::kNone) return code;
  if (NamesADirectory(key)) return ErrorCode::kPathNotFound;
  auto it = files_.find(key);
  if (it == files_.end()) return ErrorCode::kFileNotFound;
  // The hash of the folded name stands for the file, so any spelling gives the same identity until
  // size or version changes.
  identity = {0, std::hash<std::string>{}(key), static_cast<std::int64_t>(it->second.data.size()),
              it->second.version};
  return ErrorCode::kNone;
}

bool FakeFileSystem::Exists(std::string_view name) const {
  return files_.count(DosUpper(name)) != 0;
}

std::string FakeFileSystem::Contents(std::string_view name) const {
  auto it = files_.find(DosUpper(name));
  return it == files_.end() ? std::string() : it->second.data;
}

std::string FakeFileSystem::StoredName(std::string_view name) const {
  auto it = files_.find(DosUpper(name));
  return it == files_.end() ? std::string() : it->second.name;
}

std::vector<std::string> FakeFileSystem::Names() const {
  std::vector<std::string> names;
  for (const auto& [key, file] : files_) names.push_back(file.name);
  return names;
}

void FakeFileSystem::SetReadOnly(std::string_view name) {
  // The file must exist already, since at() throws for an unknown name.
  files_.at(DosUpper(name)).read_only = true;
}

void FakeFileSystem::Fail(FileCall call, std::string_view name, ErrorCode code) {
  failures_[{call, DosUpper(name)}] = code;
}

ErrorCode FakeProcessRunner::Run(std::string_view command_line, int& exit_status, Said& said) {
  // Recorded before the prepared result is looked at, so a command that could not start is listed
  // too.
  commands.emplace_back(command_line);
  if (result != ErrorCode::kNone) return result;
  for (const auto& [key, lines] : errors) {
    if (command_line.find(key) == std::string_view::npos) continue;
    said.lines = lines;
    break;
  }
  // The text after the last "> " is taken whole as the target: "X > message.tmp" finds the output
  // stored under "MESSAGE.TMP". Keys of outputs must therefore be in capitals.
  if (std::size_t at = command_line.rfind("> "); at != std::string_view::npos) {
    auto output = outputs.find(DosUpper(command_line.substr(at + 2)));
    if (output != outputs.end()) files_.Put(output->first, output->second);
  }
  // Runs after the output is in place, so an action can read or change that file.
  exit_status = action ? action(commands.back()) : 0;
  return ErrorCode::kNone;
}

namespace {

bool Refused(const std::string& path, const std::string& rule) {
  // An empty rule refuses nothing, "*" refuses every path, and other text refuses each path that
  // contains it.
  return !rule.empty() && (rule == "*" || path.find(rule) != std::string::npos);
}

// A file that reaches its owner's files only through Commit. Destroyed without a successful
// Commit, also after a refused one, it adds to the owner's uncommitted count, so the owner must
// outlive it.
class FakeNewFile : public NewFile {
 public:
  FakeNewFile(FakeOutsideFiles& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
  ~FakeNewFile() override {
    if (!committed_) ++owner_.uncommitted;
  }
  void Write(std::string_view bytes) override { data_ += bytes; }
  bool Commit(std::string& problem) override {
    if (Refused(path_, owner_.fail_commit)) {
      problem = path_ + ": No space left on device";
      return false;
    }
    owner_.files[path_] = std::move(data_);
    committed_ = true;
    return true;
  }

 private:
  FakeOutsideFiles& owner_;
  std::string path_, data_;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<NewFile> FakeOutsideFiles::Create(const std::string& path, std::string& problem) {
  if (Refused(path, fail_create)) {
    problem = path + ": Permission denied";
    return nullptr;
  }
  return std::make_unique<FakeNewFile>(*this, path);
}

bool FakeOutsideFiles::MakeDirectory(const std::string& path, std::string& problem) {
  if (Refused(path, fail_create)) {
    problem = path + ": Permission denied";
    return false;
  }
  // Making a directory twice succeeds and lists it once.
  if (std::find(directories.begin(), directories.end(), path) == directories.end()) {
    directories.push_back(path);
  }
  return true;
}

}  // namespace korvel
