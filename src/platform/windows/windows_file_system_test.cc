// SPDX-License-Identifier: MIT
#include "platform/windows/windows_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/windows/windows_text.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Runs in a fresh directory of its own, which becomes the working directory.
struct WindowsFileSystemTest : ::testing::Test {
  // The name joins the process id and the tick count, so test processes running side by side get
  // different directories. The old working directory is kept first, for TearDown to return to.
  void SetUp() override {
    previous = fs::current_path();
    dir = fs::temp_directory_path() / ("korvel-fs-" + std::to_string(GetCurrentProcessId()) + "-" +
                                       std::to_string(GetTickCount64()));
    fs::create_directory(dir);
    fs::current_path(dir);
  }
  // The working directory moves away first, because Windows does not remove a directory that is a
  // process's current one. Attributes are then reset, as a read-only file could make remove_all
  // fail.
  void TearDown() override {
    fs::current_path(previous);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir);
  }
  void Make(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Made before SetUp changes the working directory, so the tests rely on names being resolved at
  // the call, not at construction. `files` refers to what this owns and has to be declared after
  // it.
  std::unique_ptr<FileSystem> files_owner = MakeWindowsFileSystem();
  FileSystem& files = *files_owner;
  fs::path dir, previous;
};

// What the contract leaves to a system with directories: a directory's
// name is no file.
TEST_F(WindowsFileSystemTest, ADirectorysNameIsNoFile) {
  fs::create_directory("SUBDIR");
  FileHandle handle;
  std::string full_name;
  EXPECT_EQ(files.Open("subdir", OpenMode::kRead, handle, full_name),
            ErrorCode::kPathFileAccessError);
  EXPECT_EQ(files.Open("subdir", OpenMode::kWrite, handle, full_name),
            ErrorCode::kPathFileAccessError);
}

TEST_F(WindowsFileSystemTest, DeviceNamesAreNoFiles) {
  for (std::string_view name :
       {"NUL", "nul.txt", "CON", "Aux.Rpt", "COM1", "lpt9.tmp", "SUBDIR\\PRN"}) {
    for (OpenMode mode :
         {OpenMode::kRead, OpenMode::kWrite, OpenMode::kProbe, OpenMode::kReplace}) {
      FileHandle handle;
      std::string full_name;
      // Seven names in four modes give 28 refusals. SUBDIR does not exist here, yet SUBDIR\PRN has
      // to fail as a device, not as a missing directory.
      EXPECT_EQ(files.Open(name, mode, handle, full_name), ErrorCode::kPathFileAccessError)
          << name << " mode " << static_cast<int>(mode);
    }
    std::vector<std::string> names;
    EXPECT_EQ(files.Match(name, names), ErrorCode::kFileNotFound) << name;
    FileIdentity identity;
    EXPECT_NE(files.Identify(name, identity), ErrorCode::kNone) << name;
  }
  // The writing modes must not have left a file behind either.
  EXPECT_TRUE(Names().empty());
}

TEST_F(WindowsFileSystemTest, WildcardsMatchByTheDosRulesNeverByShortNames) {
  Make("a.tmp", "");
  Make("B.TMP", "");
  // Where 8.3 aliases are on, this name gets one like LONGER~1.TMP, which Windows' own search
  // would match for *.TMP.
  Make("Longer Name.tmpfile", "");
  Make("hidden.tmp", "");
  SetFileAttributesW(L"hidden.tmp", FILE_ATTRIBUTE_HIDDEN);
  fs::create_directory("D.TMP");
  std::vector<std::string> names;
  ASSERT_EQ(files.Match("*.TMP", names), ErrorCode::kNone);
  // Of five entries, the hidden file, the directory and the longer extension drop out; a.tmp and
  // B.TMP stay, reported in upper case.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].ends_with("\\A.TMP")) << names[0];
  EXPECT_TRUE(names[1].ends_with("\\B.TMP")) << names[1];
  EXPECT_EQ(files.Match("LONGER~1.*", names), ErrorCode::kFileNotFound);
  EXPECT_EQ(files.Match("*~*", names), ErrorCode::kFileNotFound);
  ASSERT_EQ(files.Match("longer*.tmpf*", names), ErrorCode::kNone);
  EXPECT_EQ(names.size(), 1u);
  EXPECT_EQ(files.Match("*", names), ErrorCode::kFileNotFound) << "every name has a dot";
  EXPECT_EQ(files.Match("NODIR/*.*", names), ErrorCode::kFileNotFound);
}

TEST_F(WindowsFileSystemTest, NamesOfCodePage437AreTheirCharacters) {
  FileHandle handle;
  std::string full_name;
  // Byte 0x81 is the small u with umlaut in code page 437 and U+00DC below is its capital; the
  // existence check passes for either, since Windows ignores case.
  ASSERT_EQ(files.Open("M\x81LLER.TXT", OpenMode::kWrite, handle, full_name), ErrorCode::kNone);
  files.Close(handle);
  EXPECT_TRUE(fs::exists(dir / L"M\u00DCLLER.TXT"));
  std::vector<std::string> names;
  ASSERT_EQ(files.Match("M?LLER.*", names), ErrorCode::kNone);
  ASSERT_EQ(files.Remove(names[0]), ErrorCode::kNone);
  EXPECT_TRUE(Names().empty());
}

TEST(CommandTail, WhatFollowsTheProgramsNameAsTyped) {
  struct Row {
    std::wstring_view line, tail;
  };
  // The quoted path keeps its inner blank, since only the closing quote ends it, and "korvel"/ALL
  // needs no blank at all. Blanks inside and at the end of the tail survive.
  const Row rows[] = {
      {L"korvel.exe /ALL  /M", L"/ALL  /M"},
      {L"\"C:\\Program Files\\korvel.exe\"   /C \"x\"", L"/C \"x\""},
      {L"korvel", L""},
      {L"\"korvel\"/ALL", L"/ALL"},
      {L"korvel\t/W pass  word ", L"/W pass  word "},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CommandTail(row.line), row.tail) << Narrow(row.line);
  }
}

}  // namespace
}  // namespace korvel
