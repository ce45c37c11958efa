// SPDX-License-Identifier: MIT
#include "platform/windows/windows_file_system.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_names.h"
#include "platform/windows/last_error_map.h"
#include "platform/windows/windows_text.h"

namespace korvel {

// Keeps open files in a table whose index is the FileHandle given to callers. Most modes work on
// the named file directly; kReplace writes a temporary file beside the target, which Close moves
// into place and Abandon deletes. A FileHandle that is not open turns into INVALID_HANDLE_VALUE,
// which the system calls then refuse.
class WindowsFileSystem : public FileSystem {
 public:
  WindowsFileSystem() = default;
  ~WindowsFileSystem() override;
  WindowsFileSystem(const WindowsFileSystem&) = delete;
  WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;

  ErrorCode Open(std::string_view name, OpenMode mode, FileHandle& handle,
                 std::string& full_name) override;
  ErrorCode Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& got) override;
  ErrorCode Write(FileHandle handle, std::string_view bytes) override;
  ErrorCode Truncate(FileHandle handle) override;
  ErrorCode Length(FileHandle handle, std::int64_t& length) override;
  ErrorCode Close(FileHandle handle) override;
  void Abandon(FileHandle handle) override;
  ErrorCode Match(std::string_view pattern, std::vector<std::string>& full_names) override;
  ErrorCode Remove(const std::string& full_name) override;
  ErrorCode Identify(std::string_view name, FileIdentity& identity) override;

  // The system's handle behind an open FileHandle; INVALID_HANDLE_VALUE
  // for one that is not open.
  HANDLE NativeHandle(FileHandle handle) const;

 private:
  // Both paths lie in the same directory, so the move at Close is a rename and not a copy between
  // volumes.
  struct Replacement {
    std::wstring temp;    // written now
    std::wstring target;  // whose place it takes at Close
  };
  HANDLE Take(FileHandle handle);

  std::vector<HANDLE> handles_;  // by FileHandle; INVALID_HANDLE_VALUE when free
  // Holds an entry only for handles opened with kReplace. It must go when the handle is closed, or
  // the next file given the same number would be taken for a replacement.
  std::map<FileHandle, Replacement> replacing_;
};

namespace {

// The directory is ready for Windows calls; the base stays narrow because the DOS name functions
// work on it in that form.
struct SplitName {
  std::wstring directory;  // with its last separator; "" for the working directory
  std::string base;
};

// DOS names may use slashes, backslashes and a drive; the directory part is
// taken as written.
SplitName Split(std::string_view name) {
  // The separator stays with the directory: "SUB/A.TXT" becomes "SUB\" and "A.TXT", and "C:A.TXT"
  // becomes "C:" and "A.TXT", which keeps its meaning of the current directory on that drive.
  std::size_t cut = name.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {L"", std::string(name)};
  std::wstring directory = Wide(name.substr(0, cut + 1));
  std::replace(directory.begin(), directory.end(), L'/', L'\\');
  return {directory, std::string(name.substr(cut + 1))};
}

// The names Windows gives its devices in every directory, with any
// extension: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9.
bool IsDeviceName(std::string_view base) {
  // Only the part before the first dot counts, without trailing blanks, so "nul .txt" is reduced
  // to "NUL".
  std::string stem = DosUpper(base.substr(0, base.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
      stem == "CONOUT$") {
    return true;
  }
  // Exactly one digit from 1 to 9 may follow: "COM1" is a device, "COM0" and "COM10" are ordinary
  // names.
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

bool IsDirectory(const std::wstring& path) {
  if (path.empty()) return true;
  DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it has to be ruled
  // out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The name every spelling of one file shares: the full path in capitals,
// as Windows compares names without regard to case.
std::string FullName(const std::wstring& path) {
  // The first call returns the size needed with the closing null, the second the length without
  // it. A length not below `size` means that the path no longer fitted; then, as after a failure,
  // the path is used as given.
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  DWORD length = size == 0 ? 0 : GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  full.resize(length > 0 && length < size ? length : 0);
  if (full.empty()) full = path;
  CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  return Utf8(full);
}

// A replacement's name: hidden so that no pattern matches it, and naming
// the process that writes it.
constexpr std::wstring_view kReplacementStart = L".korvel-", kReplacementEnd = L".new";

// The process a replacement's name names; 0 when it is no such name.
DWORD ReplacementWriter(std::wstring_view name) {
  // ".korvel-1234-0.new" gives 1234: the start is cut off and the digits up to the next dash are
  // read. A name without digits there, or with anything else among them, gives 0.
  if (!name.starts_with(kReplacementStart) || !name.ends_with(kReplacementEnd)) return 0;
  name.remove_prefix(kReplacementStart.size());
  std::size_t dash = name.find(L'-');
  if (dash == 0 || dash == std::wstring_view::npos) return 0;
  unsigned long long id = 0;
  for (wchar_t digit : name.substr(0, dash)) {
    // Testing `id` before multiplying keeps it far below the limit of 64 bits however many digits
    // follow; the test after the loop catches a last digit that went past 32 bits.
    if (digit < L'0' || digit > L'9' || id > 0xFFFFFFFFull) return 0;
    id = id * 10 + static_cast<unsigned>(digit - L'0');
  }
  return id > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(id);
}

// Creates a new temporary file in `directory` and leaves its path in `temp_path`. CREATE_NEW
// refuses a name already in use, and the next counter value is then tried, up to 100 times. Any
// other error is returned at once, with GetLastError still telling the caller why. The counter is
// shared by all file systems in the process, so they do not compete for names.
HANDLE CreateBeside(const std::wstring& directory, std::wstring& temp_path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = directory + std::wstring(kReplacementStart) +
                std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) +
                std::wstring(kReplacementEnd);
    // Others may read the file but not write, rename or delete it while it is open;
    // RemoveAbandonedReplacements depends on this.
    HANDLE file = CreateFileW(temp_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// The longest name a directory entry may have; a longer one is refused
// before Windows can take it for a missing directory.
constexpr std::size_t kLongestName = 255;

// Lets others read, write, rename and delete a file while it is open here. A narrower mode would
// also fail with a sharing violation when someone already has the file open for an access left
// out.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// Files still open are abandoned, not closed: an unfinished replacement must not take its target's
// place.
WindowsFileSystem::~WindowsFileSystem() {
  for (std::size_t i = 0; i < handles_.size(); ++i) {
    if (handles_[i] != INVALID_HANDLE_VALUE) Abandon(static_cast<FileHandle>(i));
  }
}

HANDLE WindowsFileSystem::NativeHandle(FileHandle handle) const {
  if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size()) {
    return INVALID_HANDLE_VALUE;
  }
  return handles_[static_cast<std::size_t>(handle)];
}

// Frees the table slot and hands the system's handle to the caller, who must close it. A handle
// that is not open gives INVALID_HANDLE_VALUE and changes nothing.
HANDLE WindowsFileSystem::Take(FileHandle handle) {
  HANDLE file = NativeHandle(handle);
  if (file != INVALID_HANDLE_VALUE)
    handles_[static_cast<std::size_t>(handle)] = INVALID_HANDLE_VALUE;
  return file;
}

// Checks the name, then the directory, then the file's attributes, and only then opens or creates
// anything, so that each kind of failure gets its own code. `handle` and `full_name` are set only
// on success.
ErrorCode WindowsFileSystem::Open(std::string_view name, OpenMode mode, FileHandle& handle,
                                  std::string& full_name) {
  // Every other mode counts as writing, kProbe included: it may create the file and is refused a
  // read-only one.
  const bool reading = mode == OpenMode::kRead || mode == OpenMode::kReadPlain;
  FileOperation operation = reading ? FileOperation::kOpenRead : FileOperation::kOpenWrite;
  SplitName split = Split(name);
  // A null character inside the name would end it early in the system calls, and another file
  // would be opened.
  if (split.base.empty() || split.base == "." || split.base == ".." ||
      split.base.size() > kLongestName || name.find('\0') != std::string_view::npos) {
    return ErrorCode::kBadFileName;
  }
  // Only an ordinary file is opened: a device would feed the read without
  // end or wait for a key, and DOS has none under a file's name.
  if (IsDeviceName(split.base)) return ErrorCode::kPathFileAccessError;
  if (!IsDirectory(split.directory)) return ErrorCode::kPathNotFound;
  std::wstring path = split.directory + Wide(split.base);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    // The directory is known to exist by now, so either of these errors means that the file itself
    // is missing.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      return ErrorFromLastError(error, operation);
    }
    if (reading) return ErrorCode::kFileNotFound;
    // Only a new file gets capitals: "admin.rpt" is created as "ADMIN.RPT", while an existing file
    // keeps the name it has.
    path = split.directory + Wide(DosUpper(split.base));
  } else {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ErrorCode::kPathFileAccessError;
    // A link (a reparse point) is written or replaced through never.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && mode != OpenMode::kRead) {
      // kReadPlain is refused here as well; kRead alone follows a link.
      return ErrorCode::kPathFileAccessError;
    }
    // With kReplace the target itself is not opened, so without this test a refusal could come no
    // sooner than Close, after all the writing.
    if (!reading && (attributes & FILE_ATTRIBUTE_READONLY)) {
      return ErrorCode::kPathFileAccessError;
    }
  }
  HANDLE file;
  std::wstring temp_path;
  if (mode == OpenMode::kReplace) {
    file = CreateBeside(split.directory, temp_path);
  } else {
    // Append access alone makes Windows put every write at the end of the
    // file, whole, whoever else writes it.
    DWORD access = reading                     ? GENERIC_READ
                   : mode == OpenMode::kWrite  ? GENERIC_WRITE
                   : mode == OpenMode::kAppend ? FILE_APPEND_DATA
                                               : GENERIC_READ | GENERIC_WRITE;
    // OPEN_ALWAYS keeps what an existing file holds; emptying it is left to Truncate.
    file = CreateFileW(path.c_str(), access, kShareAll, nullptr,
                       reading ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return ErrorFromLastError(GetLastError(), operation);
  // The name test above knows only the fixed device names; this asks what was really opened.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return ErrorCode::kPathFileAccessError;
  }
  // The lowest free slot is used again, so the table grows only when all are taken and a closed
  // handle's number soon stands for another file.
  auto free_slot = std::find(handles_.begin(), handles_.end(), INVALID_HANDLE_VALUE);
  if (free_slot == handles_.end())
    free_slot = handles_.insert(handles_.end(), INVALID_HANDLE_VALUE);
  *free_slot = file;
  handle = static_cast<FileHandle>(free_slot - handles_.begin());
  // For a replacement this is the target's name, not the temporary file's.
  full_name = FullName(path);
  if (mode == OpenMode::kReplace) replacing_[handle] = {temp_path, path};
  return ErrorCode::kNone;
}

ErrorCode WindowsFileSystem::Read(FileHandle handle, char* buffer, std::size_t size,
                                  std::size_t& got) {
  DWORD read = 0;
  // The system takes a 32-bit count. Without the limit a size of 4294967296 would become 0, and
  // the read would look like the end of the file.
  DWORD count = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
  if (!ReadFile(NativeHandle(handle), buffer, count, &read, nullptr)) {
    DWORD error = GetLastError();
    // Both errors mean that no more data will come. They are reported as the end is, with kNone
    // and `got` 0; after any other error `got` is left alone.
    if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE) {
      return ErrorFromLastError(error, FileOperation::kTransfer);
    }
    read = 0;
  }
  got = read;
  return ErrorCode::kNone;
}

ErrorCode WindowsFileSystem::Write(FileHandle handle, std::string_view bytes) {
  HANDLE file = NativeHandle(handle);
  // Repeats until everything is written, as one call may take only a part. After an error the
  // bytes already written stay in the file.
  while (!bytes.empty()) {
    DWORD written = 0;
    DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
    if (!WriteFile(file, bytes.data(), count, &written, nullptr)) {
      return ErrorFromLastError(GetLastError(), FileOperation::kTransfer);
    }
    // Success without progress would otherwise repeat for ever.
    if (written == 0) return ErrorCode::kDiskFull;
    bytes.remove_prefix(written);
  }
  return ErrorCode::kNone;
}

ErrorCode WindowsFileSystem::Truncate(FileHandle handle) {
  HANDLE file = NativeHandle(handle);
  LARGE_INTEGER start = {};
  // SetEndOfFile cuts at the current position, so that must be moved to the start first. The next
  // Write then begins there too.
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
    return ErrorFromLastError(GetLastError(), FileOperation::kTransfer);
  }
  return ErrorCode::kNone;
}

// For a replacement this is the length of the new file so far, not of the target. `length` is
// unchanged on failure.
ErrorCode WindowsFileSystem::Length(FileHandle handle, std::int64_t& length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(NativeHandle(handle), &size)) {
    return ErrorFromLastError(GetLastError(), FileOperation::kTransfer);
  }
  length = size.QuadPart;
  return ErrorCode::kNone;
}

// The handle is closed before the move because the temporary file was opened without delete
// sharing and cannot be renamed while open. Until the move succeeds, the target keeps its old
// content.
ErrorCode WindowsFileSystem::Close(FileHandle handle) {
  ErrorCode code = ErrorCode::kNone;
  if (!CloseHandle(Take(handle)))
    code = ErrorFromLastError(GetLastError(), FileOperation::kTransfer);
  auto replacing = replacing_.find(handle);
  if (replacing == replacing_.end()) return code;
  // Moved out first, since erasing the entry destroys the strings it holds.
  Replacement files = std::move(replacing->second);
  replacing_.erase(replacing);
  if (code == ErrorCode::kNone) {
    if (MoveFileExW(files.temp.c_str(), files.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      return ErrorCode::kNone;
    }
    code = ErrorFromLastError(GetLastError(), FileOperation::kTransfer);
  }
  // Reached when either the closing or the move failed: the new content is given up and the error
  // returned.
  DeleteFileW(files.temp.c_str());
  return code;
}

// Closes without the move: a replacement's temporary file is deleted and its target left alone. A
// file opened in another mode keeps whatever was written to it.
void WindowsFileSystem::Abandon(FileHandle handle) {
  CloseHandle(Take(handle));
  auto replacing = replacing_.find(handle);
  if (replacing == replacing_.end()) return;
  DeleteFileW(replacing->second.temp.c_str());
  replacing_.erase(replacing);
}

// Hidden and system files are left out of wildcard matches, as DOS leaves
// them out of DIR and DEL.
ErrorCode WindowsFileSystem::Match(std::string_view pattern, std::vector<std::string>& full_names) {
  SplitName split = Split(pattern);
  std::vector<std::string> found;
  // A name without wildcards is looked up directly. Hidden and system files are found this way,
  // but directories, devices and names starting with a dot are not.
  if (!HasWildcards(split.base)) {
    std::wstring path = split.directory + Wide(split.base);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (!split.base.empty() && split.base[0] != '.' && !IsDeviceName(split.base) &&
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      found.push_back(FullName(path));
    }
  } else {
    WIN32_FIND_DATAW entry;
    // Lists the whole directory and matches in DosPatternMatches, because Windows's own matching
    // follows other rules and also tries the short names of files.
    std::wstring everything = split.directory + L"*";
    HANDLE search = FindFirstFileExW(everything.c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return ErrorCode::kFileNotFound;
    do {
      constexpr DWORD kLeftOut =
          FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
      std::string name;
      // A name that cannot be put into code page 437 is passed over, as there is then nothing to
      // compare with the pattern.
      if ((entry.dwFileAttributes & kLeftOut) != 0 || entry.cFileName[0] == L'.' ||
          !Utf16ToCp437(reinterpret_cast<const char16_t*>(entry.cFileName), name) ||
          !DosPatternMatches(split.base, name)) {
        continue;
      }
      found.push_back(FullName(split.directory + entry.cFileName));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  if (found.empty()) return ErrorCode::kFileNotFound;
  // The order of a directory listing depends on the file system; sorting makes the result the same
  // everywhere. `full_names` is replaced only when something was found.
  std::sort(found.begin(), found.end());
  full_names = std::move(found);
  return ErrorCode::kNone;
}

ErrorCode WindowsFileSystem::Remove(const std::string& full_name) {
  // Full names are UTF-8, as FullName makes them, so they are converted differently from the names
  // given to Open.
  std::wstring path = FromUtf8(full_name);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return ErrorFromLastError(GetLastError(), FileOperation::kDelete);
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) return ErrorCode::kPathFileAccessError;
  if (!DeleteFileW(path.c_str())) return ErrorFromLastError(GetLastError(), FileOperation::kDelete);
  return ErrorCode::kNone;
}

// Clears the working directory of temporary files left by runs that ended before Close or Abandon.
void RemoveAbandonedReplacements() {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(L".korvel-*.new", &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // The wildcard is looser than the names CreateBeside makes, so the process number must be
    // readable too. A file still being written survives, because its share mode makes the deletion
    // fail.
    if (ReplacementWriter(found.cFileName) != 0) DeleteFileW(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// The cast is unchecked: `files` must be a WindowsFileSystem.
HANDLE NativeHandle(FileSystem& files, FileHandle handle) {
  return static_cast<WindowsFileSystem&>(files).NativeHandle(handle);
}

ErrorCode WindowsFileSystem::Identify(std::string_view name, FileIdentity& identity) {
  SplitName split = Split(name);
  if (!IsDirectory(split.directory)) return ErrorCode::kPathNotFound;
  if (split.base.empty() || IsDeviceName(split.base)) return ErrorCode::kFileNotFound;
  std::wstring path = split.directory + Wide(split.base);
  // An access of 0 asks only for the file's attributes, so this works even while another program
  // has the file open without sharing it.
  HANDLE file = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ErrorCode::kFileNotFound;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
               (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(file);
  if (!known) return ErrorCode::kFileNotFound;
  // Puts two 32-bit halves together: high 1 and low 2 give 4294967298. Widening comes first, as a
  // DWORD cannot be shifted by 32.
  auto join = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | static_cast<std::uint64_t>(low);
  };
  // Volume and file index are the same for every spelling or hard link of one file; size and last
  // write time help to tell whether it has changed.
  identity = {info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
              static_cast<std::int64_t>(join(info.nFileSizeHigh, info.nFileSizeLow)),
              static_cast<std::int64_t>(
                  join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
  return ErrorCode::kNone;
}

std::unique_ptr<FileSystem> MakeWindowsFileSystem() {
  return std::make_unique<WindowsFileSystem>();
}

}  // namespace korvel
