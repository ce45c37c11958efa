#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/windows/windows_platform.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Runs in a fresh directory of its own, which becomes the working directory.
struct WindowsFileSystemTest : ::testing::Test {
  void SetUp() override {
    previous = fs::current_path();
    dir = fs::temp_directory_path() / ("korvel-fs-" + std::to_string(GetCurrentProcessId()) + "-" +
                                       std::to_string(GetTickCount64()));
    fs::create_directory(dir);
    fs::current_path(dir);
  }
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
  std::string Content(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::string ReadAll(FileHandle handle) {
    std::string out;
    char buffer[64];
    std::size_t got;
    while (files.Read(handle, buffer, sizeof buffer, got) == ErrorCode::kNone && got > 0) {
      out.append(buffer, got);
    }
    return out;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  WindowsFileSystem files;
  fs::path dir, previous;
};

TEST_F(WindowsFileSystemTest, ExistingFileIsFoundWhateverTheCaseOfItsName) {
  Make("Trash.txt", "trash text");
  FileHandle handle;
  std::string full_name, other_name;
  ASSERT_EQ(files.Open("TRASH.TXT", OpenMode::kRead, handle, full_name), ErrorCode::kNone);
  EXPECT_EQ(ReadAll(handle), "trash text");
  files.Close(handle);
  ASSERT_EQ(files.Open("trash.TXT", OpenMode::kProbe, handle, other_name), ErrorCode::kNone);
  files.Close(handle);
  EXPECT_EQ(full_name, other_name);
  EXPECT_EQ(Names(), std::vector<std::string>{"Trash.txt"});
}

TEST_F(WindowsFileSystemTest, NewFileIsCreatedInCapitalsAndKeepsContentUntilTruncated) {
  FileHandle handle;
  std::string full_name;
  ASSERT_EQ(files.Open("admin.rpt", OpenMode::kWrite, handle, full_name), ErrorCode::kNone);
  EXPECT_EQ(files.Write(handle, "one\r\n"), ErrorCode::kNone);
  files.Close(handle);
  EXPECT_EQ(Names(), std::vector<std::string>{"ADMIN.RPT"});

  ASSERT_EQ(files.Open("Admin.Rpt", OpenMode::kWrite, handle, full_name), ErrorCode::kNone);
  std::int64_t length = 0;
  files.Length(handle, length);
  EXPECT_EQ(length, 5) << "the line end is written as it stands";
  files.Truncate(handle);
  files.Write(handle, "xy");
  files.Close(handle);
  EXPECT_EQ(Content("ADMIN.RPT"), "xy");
}

TEST_F(WindowsFileSystemTest, OpenFailuresHaveTheirDosCodes) {
  fs::create_directory("SUBDIR");
  FileHandle handle;
  std::string full_name;
  EXPECT_EQ(files.Open("MISSING.TXT", OpenMode::kRead, handle, full_name),
            ErrorCode::kFileNotFound);
  EXPECT_EQ(files.Open("NODIR/A.TXT", OpenMode::kWrite, handle, full_name),
            ErrorCode::kPathNotFound);
  EXPECT_EQ(files.Open("NODIR\\A.TXT", OpenMode::kRead, handle, full_name),
            ErrorCode::kPathNotFound);
  EXPECT_EQ(files.Open("subdir", OpenMode::kRead, handle, full_name),
            ErrorCode::kPathFileAccessError);
  EXPECT_EQ(files.Open("subdir", OpenMode::kWrite, handle, full_name),
            ErrorCode::kPathFileAccessError);
  EXPECT_EQ(files.Open(std::string(300, 'N'), OpenMode::kWrite, handle, full_name),
            ErrorCode::kBadFileName);
}

TEST_F(WindowsFileSystemTest, DeviceNamesAreNoFiles) {
  for (std::string_view name :
       {"NUL", "nul.txt", "CON", "Aux.Rpt", "COM1", "lpt9.tmp", "SUBDIR\\PRN"}) {
    for (OpenMode mode :
         {OpenMode::kRead, OpenMode::kWrite, OpenMode::kProbe, OpenMode::kReplace}) {
      FileHandle handle;
      std::string full_name;
      EXPECT_EQ(files.Open(name, mode, handle, full_name), ErrorCode::kPathFileAccessError)
          << name << " mode " << static_cast<int>(mode);
    }
    std::vector<std::string> names;
    EXPECT_EQ(files.Match(name, names), ErrorCode::kFileNotFound) << name;
    FileIdentity identity;
    EXPECT_NE(files.Identify(name, identity), ErrorCode::kNone) << name;
  }
  EXPECT_TRUE(Names().empty());
}

TEST_F(WindowsFileSystemTest, WildcardsMatchByTheDosRulesNeverByShortNames) {
  Make("a.tmp", "");
  Make("B.TMP", "");
  Make("Longer Name.tmpfile", "");
  Make("hidden.tmp", "");
  SetFileAttributesW(L"hidden.tmp", FILE_ATTRIBUTE_HIDDEN);
  fs::create_directory("D.TMP");
  std::vector<std::string> names;
  ASSERT_EQ(files.Match("*.TMP", names), ErrorCode::kNone);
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

TEST_F(WindowsFileSystemTest, ReadOnlyAttributeRefusesAnythingButReading) {
  Make("MAILBOX.RPT", "kept");
  SetFileAttributesW(L"MAILBOX.RPT", FILE_ATTRIBUTE_READONLY);
  for (OpenMode mode : {OpenMode::kWrite, OpenMode::kProbe, OpenMode::kReplace}) {
    FileHandle handle;
    std::string full_name;
    EXPECT_EQ(files.Open("mailbox.rpt", mode, handle, full_name), ErrorCode::kPathFileAccessError)
        << static_cast<int>(mode);
  }
  std::vector<std::string> names;
  ASSERT_EQ(files.Match("MAILBOX.RPT", names), ErrorCode::kNone);
  EXPECT_EQ(files.Remove(names[0]), ErrorCode::kPathFileAccessError);
  FileHandle handle;
  std::string full_name;
  ASSERT_EQ(files.Open("MAILBOX.RPT", OpenMode::kRead, handle, full_name), ErrorCode::kNone);
  EXPECT_EQ(ReadAll(handle), "kept");
  files.Close(handle);
  SetFileAttributesW(L"MAILBOX.RPT", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(files.Remove(names[0]), ErrorCode::kNone);
  EXPECT_TRUE(Names().empty());
}

TEST_F(WindowsFileSystemTest, ReplacementTakesThePlaceAtCloseOrIsThrownAway) {
  Make("Admin.rpt", "old");
  FileHandle handle;
  std::string full_name;
  ASSERT_EQ(files.Open("ADMIN.RPT", OpenMode::kReplace, handle, full_name), ErrorCode::kNone);
  EXPECT_EQ(files.Write(handle, "new"), ErrorCode::kNone);
  EXPECT_EQ(Content("Admin.rpt"), "old");
  std::vector<std::string> names;
  ASSERT_EQ(files.Match("*.*", names), ErrorCode::kNone);
  EXPECT_EQ(names.size(), 1u);  // what is written beside it is hidden
  ASSERT_EQ(files.Close(handle), ErrorCode::kNone);
  EXPECT_EQ(Content("Admin.rpt"), "new");

  ASSERT_EQ(files.Open("admin.rpt", OpenMode::kReplace, handle, full_name), ErrorCode::kNone);
  files.Write(handle, "lost");
  files.Abandon(handle);
  EXPECT_EQ(Content("Admin.rpt"), "new");
  EXPECT_EQ(Names().size(), 1u) << "a replacement was left behind";
}

TEST_F(WindowsFileSystemTest, IdentityChangesWithTheFileAndNotWithTheSpelling) {
  Make("NAMES.TMP", "Name: One\r\n");
  FileIdentity first, again, changed;
  ASSERT_EQ(files.Identify("names.tmp", first), ErrorCode::kNone);
  ASSERT_EQ(files.Identify("NAMES.TMP", again), ErrorCode::kNone);
  EXPECT_EQ(first, again);
  Make("NAMES.TMP", "Name: One\r\nName: Two\r\n");
  ASSERT_EQ(files.Identify("Names.Tmp", changed), ErrorCode::kNone);
  EXPECT_NE(first, changed);
  EXPECT_EQ(files.Identify("MISSING.TMP", changed), ErrorCode::kFileNotFound);
  EXPECT_EQ(files.Identify("NODIR\\NAMES.TMP", changed), ErrorCode::kPathNotFound);
}

TEST_F(WindowsFileSystemTest, NamesOfCodePage437AreTheirCharacters) {
  FileHandle handle;
  std::string full_name;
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
