// SPDX-License-Identifier: MIT
// The contract of FileSystem (file_system.h), held against the file system
// of the system the tests are built for, in a scratch directory, and
// against the fake that every other test runs on, so that the three agree.
// What only one twin has (pipes, links and the write bit; devices, 8.3
// aliases and code page names) stays in its own test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/fake_platform.h"
#include "platform/system.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// The system's file system, in a fresh directory that is the working one.
class SystemDirectory {
 public:
  // Names given to the file system and to the helpers are relative, so they resolve in the scratch
  // directory only once it is the working one. The working directory belongs to the whole process:
  // while this object lives, relative paths anywhere in the test program land there.
  SystemDirectory() : files_(MakeSystemFileSystem()) {
    previous_ = fs::current_path();
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = fs::temp_directory_path() / ("korvel-contract-" + std::to_string(stamp));
    fs::create_directory(dir_);
    fs::current_path(dir_);
  }
  // The order matters. The file system goes first, then the process steps out of the directory,
  // since Windows refuses to delete a working directory. The write bit comes back before the
  // deletion because a file left by MakeReadOnly may otherwise resist it there.
  ~SystemDirectory() {
    files_.reset();
    fs::current_path(previous_);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_)) {
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    fs::remove_all(dir_);
  }
  FileSystem& files() { return *files_; }
  // Opening without append cuts an existing file, so a second Make under the same name replaces
  // its content. The stream is a temporary: it is flushed and closed at the end of the statement,
  // before a test opens the file. Binary mode keeps line ends as given.
  void Make(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
  }
  // A file that cannot be opened gives "", as an empty one does, so a test that must tell the two
  // apart has to look at Names.
  std::string Contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  void MakeReadOnly(const std::string& name) {
    fs::permissions(name, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  // Every name in the directory, hidden ones too, sorted.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order. This one is by bytes, capitals before small letters.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::unique_ptr<FileSystem> files_;
  fs::path dir_, previous_;
};

// The fake, with the same helpers.
class FakeDirectory {
 public:
  FileSystem& files() { return files_; }
  void Make(const std::string& name, const std::string& content) { files_.Put(name, content); }
  std::string Contents(const std::string& name) { return files_.Contents(name); }
  void MakeReadOnly(const std::string& name) { files_.SetReadOnly(name); }
  // The fake orders names by their capitals, SystemDirectory by bytes. The lists compared below
  // hold a single name or capitals only, where both orders agree; a list of mixed case could
  // differ between the twins.
  std::vector<std::string> Names() { return files_.Names(); }

 private:
  FakeFileSystem files_;
};

// Each test body is compiled and run once for each twin. GoogleTest builds a new fixture for each
// test, so `dir` starts out empty every time. The tests write `this->` because the base class
// depends on the type parameter and its members are not found without it.
template <class Directory>
class FileSystemContract : public ::testing::Test {
 protected:
  FileSystem& files() { return dir.files(); }
  std::string ReadAll(FileHandle handle) {
    std::string out;
    char buffer[64];
    std::size_t got;
    // `got` has no value until a Read succeeds, so the code is tested first. A failing Read ends
    // the loop as the end of the file does; the caller notices it only by the text coming out
    // short.
    while (files().Read(handle, buffer, sizeof buffer, got) == ErrorCode::kNone && got > 0) {
      out.append(buffer, got);
    }
    return out;
  }
  // The base names Match gives, in capitals and sorted: which files, not
  // how the twin spells their full names (a fake's are its capitals). Its
  // own order is that of the full names.
  std::vector<std::string> Matched(std::string_view pattern,
                                   ErrorCode expected = ErrorCode::kNone) {
    std::vector<std::string> names;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. On an
    // expected failure `names` stays empty, and the steps below do nothing.
    EXPECT_EQ(files().Match(pattern, names), expected) << pattern;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << pattern;
    // For a bare name find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept;
    // "dir/a.tmp" becomes "A.TMP".
    for (std::string& name : names) name = DosUpper(name.substr(name.find_last_of("\\/:") + 1));
    // Capitals can change the order: "B.TMP" sorts before "a.tmp" by bytes, but after "A.TMP".
    std::sort(names.begin(), names.end());
    return names;
  }

  Directory dir;
};

using Twins = ::testing::Types<SystemDirectory, FakeDirectory>;
class TwinNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, FakeDirectory> ? "Fake" : "System";
  }
};
// With TwinNames the results read "System" and "Fake" instead of the types' positions in the list.
TYPED_TEST_SUITE(FileSystemContract, Twins, TwinNames);

TYPED_TEST(FileSystemContract, AFileIsFoundWhateverTheCaseOfItsName) {
  this->dir.Make("Trash.txt", "trash text");
  FileHandle handle;
  std::string full_name, other_name;
  ASSERT_EQ(this->files().Open("TRASH.TXT", OpenMode::kRead, handle, full_name), ErrorCode::kNone);
  EXPECT_EQ(this->ReadAll(handle), "trash text");
  this->files().Close(handle);
  // kProbe creates a missing file, so a lookup that minded case would succeed here too and leave a
  // second file. The check of Names below would show it.
  ASSERT_EQ(this->files().Open("trash.TXT", OpenMode::kProbe, handle, other_name),
            ErrorCode::kNone);
  this->files().Close(handle);
  EXPECT_EQ(full_name, other_name);
  EXPECT_EQ(this->dir.Names(), std::vector<std::string>{"Trash.txt"});
}

TYPED_TEST(FileSystemContract, ANewFileIsNamedInCapitalsAndKeepsItsContentUntilTruncated) {
  FileHandle handle;
  std::string full_name;
  ASSERT_EQ(this->files().Open("admin.rpt", OpenMode::kWrite, handle, full_name), ErrorCode::kNone);
  EXPECT_EQ(this->files().Write(handle, "one\r\n"), ErrorCode::kNone);
  this->files().Close(handle);
  EXPECT_EQ(this->dir.Names(), std::vector<std::string>{"ADMIN.RPT"});
  ASSERT_EQ(this->files().Open("Admin.Rpt", OpenMode::kWrite, handle, full_name), ErrorCode::kNone);
  std::int64_t length = 0;
  EXPECT_EQ(this->files().Length(handle, length), ErrorCode::kNone);
  // Three letters and two line end bytes. It also shows that opening with kWrite cut nothing.
  EXPECT_EQ(length, 5) << "the line end is written as it stands";
  // If only the position went back and the length stayed, writing "xy" would leave "xye\r\n".
  EXPECT_EQ(this->files().Truncate(handle), ErrorCode::kNone);
  this->files().Write(handle, "xy");
  this->files().Close(handle);
  EXPECT_EQ(this->dir.Contents("ADMIN.RPT"), "xy");

  ASSERT_EQ(this->files().Open("mailbag.txt", OpenMode::kAppend, handle, full_name),
            ErrorCode::kNone);
  this->files().Write(handle, "one ");
  this->files().Close(handle);
  // The second open, in another spelling, must find the first file and write at its end; written
  // from the start, the content would be "two ".
  ASSERT_EQ(this->files().Open("MAILBAG.TXT", OpenMode::kAppend, handle, full_name),
            ErrorCode::kNone);
  this->files().Write(handle, "two");
  this->files().Close(handle);
  EXPECT_EQ(this->dir.Contents("MAILBAG.TXT"), "one two");
}

TYPED_TEST(FileSystemContract, OpenFailuresHaveTheirDosCodes) {
  struct Row {
    std::string name;
    OpenMode mode;
    ErrorCode code;
  } rows[] = {
      {"MISSING.TXT", OpenMode::kRead, ErrorCode::kFileNotFound},
      {"MISSING.TXT", OpenMode::kReadPlain, ErrorCode::kFileNotFound},
      {"NODIR\\A.TXT", OpenMode::kRead, ErrorCode::kPathNotFound},
      {"NODIR/A.TXT", OpenMode::kWrite, ErrorCode::kPathNotFound},
      {"NODIR\\A.TXT", OpenMode::kReplace, ErrorCode::kPathNotFound},
      {std::string(300, 'N'), OpenMode::kWrite, ErrorCode::kBadFileName},
  };
  for (const Row& row : rows) {
    FileHandle handle;
    std::string full_name;
    EXPECT_EQ(this->files().Open(row.name, row.mode, handle, full_name), row.code)
        << row.name.substr(0, 20) << " mode " << static_cast<int>(row.mode);
  }
  // Three rows use modes that create. On POSIX a backslash is an ordinary character in a name, so
  // a file system that did not split the path there would make a file called "NODIR\A.TXT".
  EXPECT_TRUE(this->dir.Names().empty()) << "a failed open left a file";
}

TYPED_TEST(FileSystemContract, AReadOnlyFileIsReadButNeitherWrittenNorRemoved) {
  this->dir.Make("MAILBOX.RPT", "kept");
  this->dir.MakeReadOnly("MAILBOX.RPT");
  for (OpenMode mode :
       {OpenMode::kWrite, OpenMode::kAppend, OpenMode::kProbe, OpenMode::kReplace}) {
    FileHandle handle;
    std::string full_name;
    // A failed open gives no handle, so there is nothing to close.
    EXPECT_EQ(this->files().Open("mailbox.rpt", mode, handle, full_name),
              ErrorCode::kPathFileAccessError)
        << static_cast<int>(mode);
  }
  FileHandle handle;
  std::string full_name;
  ASSERT_EQ(this->files().Open("MAILBOX.RPT", OpenMode::kRead, handle, full_name),
            ErrorCode::kNone);
  EXPECT_EQ(this->ReadAll(handle), "kept");
  this->files().Close(handle);
  std::vector<std::string> names;
  ASSERT_EQ(this->files().Match("MAILBOX.RPT", names), ErrorCode::kNone);
  // POSIX asks for write permission on the directory, not the file, when a file is deleted or
  // renamed over. The refusal here, and that of kReplace above, therefore has to come from the
  // file system's own check.
  EXPECT_EQ(this->files().Remove(names[0]), ErrorCode::kPathFileAccessError);
  EXPECT_EQ(this->dir.Contents("MAILBOX.RPT"), "kept");
}

TYPED_TEST(FileSystemContract, AReplacementTakesThePlaceAtCloseOrIsThrownAway) {
  this->dir.Make("ADMIN.RPT", "old");
  FileHandle handle;
  std::string full_name;
  ASSERT_EQ(this->files().Open("admin.rpt", OpenMode::kReplace, handle, full_name),
            ErrorCode::kNone);
  EXPECT_EQ(this->files().Write(handle, "new"), ErrorCode::kNone);
  EXPECT_EQ(this->dir.Contents("ADMIN.RPT"), "old");
  EXPECT_EQ(this->Matched("*.*"), std::vector<std::string>{"ADMIN.RPT"})
      << "what is written beside it is hidden";
  ASSERT_EQ(this->files().Close(handle), ErrorCode::kNone);
  EXPECT_EQ(this->dir.Contents("ADMIN.RPT"), "new");

  ASSERT_EQ(this->files().Open("ADMIN.RPT", OpenMode::kReplace, handle, full_name),
            ErrorCode::kNone);
  this->files().Write(handle, "lost");
  this->files().Abandon(handle);
  EXPECT_EQ(this->dir.Contents("ADMIN.RPT"), "new");

  // A name replaced that did not exist is made.
  ASSERT_EQ(this->files().Open("kv_user.rpt", OpenMode::kReplace, handle, full_name),
            ErrorCode::kNone);
  this->files().Write(handle, "message");
  ASSERT_EQ(this->files().Close(handle), ErrorCode::kNone);
  EXPECT_EQ(this->dir.Contents("KV_USER.RPT"), "message");
  // Names lists hidden files too, which Match would leave out, so a leftover from the abandoned or
  // the completed replacements shows up here.
  EXPECT_EQ(this->dir.Names(), (std::vector<std::string>{"ADMIN.RPT", "KV_USER.RPT"}))
      << "a replacement was left behind";
}

TYPED_TEST(FileSystemContract, MatchGivesTheOrdinaryFilesInNameOrderAndNoHiddenOne) {
  this->dir.Make("a.tmp", "");
  this->dir.Make("B.TMP", "");
  this->dir.Make(".c.tmp", "");
  this->dir.Make("D.TXT", "");
  EXPECT_EQ(this->Matched("*.TMP"), (std::vector<std::string>{"A.TMP", "B.TMP"}));
  EXPECT_EQ(this->Matched("?.T*"), (std::vector<std::string>{"A.TMP", "B.TMP", "D.TXT"}));
  std::vector<std::string> names;
  this->Matched("*.XYZ", ErrorCode::kFileNotFound);
  this->Matched("*", ErrorCode::kFileNotFound);  // every name here has a dot
  // A missing directory is 53 for Match, while Open and Identify report 76 for it.
  this->Matched("NODIR\\*.*", ErrorCode::kFileNotFound);
  // Remove takes a name Match gave.
  ASSERT_EQ(this->files().Match("d.txt", names), ErrorCode::kNone);
  // Stops the test before names[0] is read from an empty list. Matched fills a list of its own, so
  // `names` holds just this result.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(this->files().Remove(names[0]), ErrorCode::kNone);
  this->Matched("D.TXT", ErrorCode::kFileNotFound);
}

TYPED_TEST(FileSystemContract, IdentityChangesWithTheFileNotWithTheSpelling) {
  this->dir.Make("NAMES.TMP", "one");
  FileIdentity first, again, changed;
  ASSERT_EQ(this->files().Identify("NAMES.TMP", first), ErrorCode::kNone);
  ASSERT_EQ(this->files().Identify("names.tmp", again), ErrorCode::kNone);
  EXPECT_EQ(first, again);
  // Written anew, with another size: another state of the file.
  FileHandle handle;
  std::string full_name;
  ASSERT_EQ(this->files().Open("Names.tmp", OpenMode::kReplace, handle, full_name),
            ErrorCode::kNone);
  this->files().Write(handle, "two and more");
  ASSERT_EQ(this->files().Close(handle), ErrorCode::kNone);
  ASSERT_EQ(this->files().Identify("NAMES.TMP", changed), ErrorCode::kNone);
  // The size went from 3 to 12 bytes, so the identities differ even if both writes got the same
  // time stamp. The next change, to 13 bytes, keeps to this as well.
  EXPECT_NE(first, changed);
  EXPECT_EQ(changed.size, 12);
  // Written by another program, too.
  this->dir.Make("NAMES.TMP", "three, in all");
  ASSERT_EQ(this->files().Identify("Names.Tmp", again), ErrorCode::kNone);
  EXPECT_NE(again, changed);
  FileIdentity none;
  EXPECT_EQ(this->files().Identify("MISSING.TMP", none), ErrorCode::kFileNotFound);
  EXPECT_EQ(this->files().Identify("NODIR\\NAMES.TMP", none), ErrorCode::kPathNotFound);
}

}  // namespace
}  // namespace korvel
