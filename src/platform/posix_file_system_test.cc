/*
 * Runs PosixFileSystem against a real directory on disk and checks both the codes it returns and
 * what the disk holds afterwards. The fixture enters a new temporary directory before a test and
 * leaves and deletes it afterwards, so the relative names in the tests resolve there. Fixtures are
 * prepared with plain streams, mkdir and chmod, not with the class under test, so that a fault in
 * its writing cannot hide one in its reading or matching.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/posix_platform.h"

namespace korvel {
namespace {

// Runs in a fresh directory of its own, which becomes the working directory.
struct PosixFileSystemTest : ::testing::Test {
  void SetUp() override {
    // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
    char pattern[] = "/tmp/korvel-fs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // Must come before chdir: TearDown goes back to this directory.
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(previous), 0);
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void Make(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
  }
  // Collects the file in pieces of 64 bytes. The end shows as kNone with `got` 0; an error also
  // ends the loop, and the text read so far is returned. The handle stays open for the caller to
  // close.
  std::string ReadAll(FileHandle handle) {
    std::string out;
    char buffer[64];
    std::size_t got;
    while (files.Read(handle, buffer, sizeof buffer, got) == ErrorCode::kNone && got > 0) {
      out.append(buffer, got);
    }
    return out;
  }

  PosixFileSystem files;
  std::string dir;
  char previous[4096];
};

TEST_F(PosixFileSystemTest, ExistingFileIsFoundWhateverTheCaseOfItsName) {
  Make("Trash.txt", "trash text");
  FileHandle handle;
  std::string full_name, other_name;
  ASSERT_EQ(files.Open("TRASH.TXT", OpenMode::kRead, handle, full_name), ErrorCode::kNone);
  EXPECT_EQ(ReadAll(handle), "trash text");
  files.Close(handle);
  ASSERT_EQ(files.Open("trash.TXT", OpenMode::kProbe, handle, other_name), ErrorCode::kNone);
  files.Close(handle);
  // Two spellings of one file must give one full name.
  EXPECT_EQ(full_name, other_name);
}

TEST_F(PosixFileSystemTest, NewFileIsCreatedInCapitalsAndKeepsContentUntilTruncated) {
  FileHandle handle;
  std::string full_name;
  ASSERT_EQ(files.Open("admin.rpt", OpenMode::kWrite, handle, full_name), ErrorCode::kNone);
  EXPECT_EQ(files.Write(handle, "one"), ErrorCode::kNone);
  files.Close(handle);
  // access looks for the exact spelling, so this pair shows that the capitals are really on the
  // disk.
  EXPECT_EQ(access("ADMIN.RPT", F_OK), 0);
  EXPECT_NE(access("admin.rpt", F_OK), 0);

  ASSERT_EQ(files.Open("Admin.Rpt", OpenMode::kWrite, handle, full_name), ErrorCode::kNone);
  std::int64_t length = 0;
  files.Length(handle, length);
  // Still the 3 bytes of "one": kWrite alone does not empty a file.
  EXPECT_EQ(length, 3);
  // Without this the two bytes of "xy" would overwrite only the start and leave "xye".
  files.Truncate(handle);
  files.Write(handle, "xy");
  files.Close(handle);
  std::ifstream in("ADMIN.RPT");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "xy");
}

TEST_F(PosixFileSystemTest, OpenFailuresHaveTheirDosCodes) {
  mkdir("SUBDIR", 0755);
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
  // 300 characters are more than a directory entry can hold, which makes this a bad name and not a
  // missing path.
  EXPECT_EQ(files.Open(std::string(300, 'N'), OpenMode::kWrite, handle, full_name),
            ErrorCode::kBadFileName);
}

TEST_F(PosixFileSystemTest, MatchSkipsHiddenFilesAndDirectories) {
  Make("a.tmp", "");
  Make("B.TMP", "");
  Make(".c.tmp", "");
  mkdir("D.TMP", 0755);
  std::vector<std::string> names;
  ASSERT_EQ(files.Match("*.TMP", names), ErrorCode::kNone);
  ASSERT_EQ(names.size(), 2u);
  // Capitals sort before small letters, so "B.TMP" precedes "a.tmp". The names carry their
  // directory, which is cut off at the last slash.
  EXPECT_EQ(names[0].substr(names[0].rfind('/') + 1), "B.TMP");
  EXPECT_EQ(names[1].substr(names[1].rfind('/') + 1), "a.tmp");
  EXPECT_EQ(files.Match("*.XYZ", names), ErrorCode::kFileNotFound);
  // Match reports a missing directory as no file found, where Open says kPathNotFound.
  EXPECT_EQ(files.Match("NODIR/*.*", names), ErrorCode::kFileNotFound);
}

TEST_F(PosixFileSystemTest, ReadOnlyFileIsNotRemoved) {
  Make("KEEP.TXT", "x");
  chmod("KEEP.TXT", 0444);
  std::vector<std::string> names;
  ASSERT_EQ(files.Match("KEEP.TXT", names), ErrorCode::kNone);
  // POSIX lets a file be unlinked whatever its own mode, if the directory is writable, so the
  // refusal has to come from Remove looking at the mode.
  EXPECT_EQ(files.Remove(names[0]), ErrorCode::kPathFileAccessError);
  EXPECT_EQ(access("KEEP.TXT", F_OK), 0);
  chmod("KEEP.TXT", 0644);
  EXPECT_EQ(files.Remove(names[0]), ErrorCode::kNone);
  EXPECT_NE(access("KEEP.TXT", F_OK), 0);
}

}  // namespace
}  // namespace korvel
