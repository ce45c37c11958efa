// SPDX-License-Identifier: MIT
#include "platform/posix/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace korvel {
namespace {

// Runs in a fresh directory of its own, which becomes the working directory.
struct PosixFileSystemTest : ::testing::Test {
  // The working directory is noted before it is changed, so that TearDown can go back to it.
  // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
  void SetUp() override {
    char pattern[] = "/tmp/korvel-fs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  // The directory is left before it is removed. The member file system is still alive here: gtest
  // destroys the fixture after TearDown.
  void TearDown() override {
    ASSERT_EQ(chdir(previous), 0);
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // The stream is a temporary, closed at the end of the statement, so the content is in the file
  // before the next call looks at it.
  void Make(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
  }
  // A file that cannot be opened gives an empty string, the same as an empty file.
  static std::string Slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Reads on from the handle's position in pieces of up to 64 bytes. A read error ends the loop
  // just as the end of the file does, and the caller still has to close the handle.
  std::string ReadAll(FileHandle handle) {
    std::string out;
    char buffer[64];
    std::size_t got;
    while (files.Read(handle, buffer, sizeof buffer, got) == ErrorCode::kNone && got > 0) {
      out.append(buffer, got);
    }
    return out;
  }

  // Must stay declared before the reference below, which is bound to what it owns.
  std::unique_ptr<FileSystem> files_owner = MakePosixFileSystem();
  FileSystem& files = *files_owner;
  std::string dir;
  char previous[4096];
};

// What the contract leaves to a system with directories: a directory's
// name is no file.
TEST_F(PosixFileSystemTest, ADirectorysNameIsNoFile) {
  mkdir("SUBDIR", 0755);
  mkdir("D.TMP", 0755);
  FileHandle handle;
  std::string full_name;
  EXPECT_EQ(files.Open("subdir", OpenMode::kRead, handle, full_name),
            ErrorCode::kPathFileAccessError);
  EXPECT_EQ(files.Open("subdir", OpenMode::kWrite, handle, full_name),
            ErrorCode::kPathFileAccessError);
  std::vector<std::string> names;
  // The pattern does match D.TMP, but Match drops whatever is not a regular file and then has
  // nothing to report.
  EXPECT_EQ(files.Match("*.TMP", names), ErrorCode::kFileNotFound);
  FileIdentity identity;
  EXPECT_EQ(files.Identify("D.TMP", identity), ErrorCode::kFileNotFound);
}

TEST_F(PosixFileSystemTest, NamesDifferingInCaseStandForOneFileWhateverTheSpelling) {
  Make("Trash.txt", "");
  Make("TRASH.TXT", "the administrator's text");
  // Even "Trash.txt", which exists exactly as spelt, gives the other file: the capitals are looked
  // up first.
  for (std::string_view spelling : {"Trash.txt", "trash.txt", "TRASH.TXT"}) {
    FileHandle handle;
    std::string full_name;
    ASSERT_EQ(files.Open(spelling, OpenMode::kRead, handle, full_name), ErrorCode::kNone);
    EXPECT_EQ(ReadAll(handle), "the administrator's text") << spelling;
    files.Close(handle);
    std::vector<std::string> names;
    ASSERT_EQ(files.Match(spelling, names), ErrorCode::kNone);
    // Open and Match both put the canonical directory before the entry, so their full names can be
    // compared as strings.
    EXPECT_EQ(names, std::vector<std::string>{full_name}) << spelling;
  }
  std::vector<std::string> names;
  ASSERT_EQ(files.Match("trash.txt", names), ErrorCode::kNone);
  ASSERT_EQ(files.Remove(names[0]), ErrorCode::kNone);
  EXPECT_NE(access("TRASH.TXT", F_OK), 0);
  EXPECT_EQ(access("Trash.txt", F_OK), 0);  // the other file is untouched
  // The pattern ignores case too, so it finds Trash.txt, the one file now left.
  ASSERT_EQ(files.Match("T*.TXT", names), ErrorCode::kNone);
  EXPECT_EQ(names.size(), 1u);
}

TEST_F(PosixFileSystemTest, PipesAndDevicesAreRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo("MESSAGE.TMP", 0644), 0);
  // The link is refused in two ways: for kRead it is followed and found to be a device, for the
  // other modes being a link is enough.
  ASSERT_EQ(symlink("/dev/zero", "NAMES.TMP"), 0);
  for (std::string_view name : {"MESSAGE.TMP", "names.tmp"}) {
    for (OpenMode mode :
         {OpenMode::kRead, OpenMode::kWrite, OpenMode::kProbe, OpenMode::kReplace}) {
      FileHandle handle;
      std::string full_name;
      EXPECT_EQ(files.Open(name, mode, handle, full_name), ErrorCode::kPathFileAccessError)
          << name << " mode " << static_cast<int>(mode);
    }
  }
  std::vector<std::string> names;
  EXPECT_EQ(files.Match("*.TMP", names), ErrorCode::kFileNotFound);
}

// A replacement keeps the permissions of the file it replaces, and leaves
// nothing behind.
TEST_F(PosixFileSystemTest, ReplacementKeepsThePermissionsAndLeavesNothingBehind) {
  Make("Admin.rpt", "old");
  chmod("Admin.rpt", 0640);
  FileHandle handle;
  std::string full_name;
  // The target is the entry found, Admin.rpt, so the replacement keeps that spelling and not the
  // one asked for.
  ASSERT_EQ(files.Open("ADMIN.RPT", OpenMode::kReplace, handle, full_name), ErrorCode::kNone);
  EXPECT_EQ(files.Write(handle, "new"), ErrorCode::kNone);
  ASSERT_EQ(files.Close(handle), ErrorCode::kNone);
  EXPECT_EQ(Slurp("Admin.rpt"), "new");
  struct stat info;
  ASSERT_EQ(stat("Admin.rpt", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Where the first Close could swap the two files, this writes over the old one. Opening takes it
  // off the list of spares, and Abandon then deletes it.
  ASSERT_EQ(files.Open("admin.rpt", OpenMode::kReplace, handle, full_name), ErrorCode::kNone);
  files.Write(handle, "lost");
  files.Abandon(handle);
  EXPECT_EQ(Slurp("Admin.rpt"), "new");
  // grep exits with 1 when it finds nothing, and system returns the wait status, which on Linux
  // holds the exit code in its second byte: 1 * 256 = 256.
  EXPECT_EQ(system("ls -A | grep -q korvel"), 256) << "a replacement was left behind";
}
// DOS has no links: a link is read through, as a file the administrator
// placed there, but never written, appended to, probed or replaced, and
// never read where only a file of the directory itself will do.
TEST_F(PosixFileSystemTest, LinksAreReadThroughButNeverWrittenThrough) {
  Make("ELSEWHERE", "kept");
  ASSERT_EQ(symlink((dir + "/ELSEWHERE").c_str(), "MESSAGE.TMP"), 0);
  // lstat sees the link itself, so the name counts as existing and is refused, where a missing
  // name would be created.
  ASSERT_EQ(symlink((dir + "/GONE").c_str(), "MAILBOX.RPT"), 0);  // dangling
  FileHandle handle;
  std::string full_name;
  ASSERT_EQ(files.Open("message.tmp", OpenMode::kRead, handle, full_name), ErrorCode::kNone);
  EXPECT_EQ(ReadAll(handle), "kept");
  files.Close(handle);
  for (std::string_view name : {"MESSAGE.TMP", "mailbox.rpt"}) {
    for (OpenMode mode : {OpenMode::kReadPlain, OpenMode::kWrite, OpenMode::kAppend,
                          OpenMode::kProbe, OpenMode::kReplace}) {
      EXPECT_EQ(files.Open(name, mode, handle, full_name), ErrorCode::kPathFileAccessError)
          << name << " mode " << static_cast<int>(mode);
    }
  }
  EXPECT_EQ(Slurp("ELSEWHERE"), "kept");
  // A write that followed the dangling link would have created this file.
  EXPECT_NE(access("GONE", F_OK), 0);
  struct stat info;
  ASSERT_EQ(lstat("MAILBOX.RPT", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(PosixFileSystemTest, AppendedWritesLandAtTheEnd) {
  Make("MailBag.txt", "one\n");
  FileHandle first, second;
  std::string full_name;
  ASSERT_EQ(files.Open("MAILBAG.TXT", OpenMode::kAppend, first, full_name), ErrorCode::kNone);
  ASSERT_EQ(files.Open("mailbag.txt", OpenMode::kAppend, second, full_name), ErrorCode::kNone);
  // Both handles were opened at a length of 4. This write ends at 8, and the next one, through the
  // handle opened first, must land at 8 and not over it.
  EXPECT_EQ(files.Write(second, "two\n"), ErrorCode::kNone);
  EXPECT_EQ(files.Write(first, "three\n"), ErrorCode::kNone);
  files.Close(first);
  files.Close(second);
  EXPECT_EQ(Slurp("MailBag.txt"), "one\ntwo\nthree\n");
  // Opening for append creates a missing file, even when nothing is written.
  ASSERT_EQ(files.Open("NEW.TXT", OpenMode::kAppend, first, full_name), ErrorCode::kNone);
  files.Close(first);
  EXPECT_EQ(access("NEW.TXT", F_OK), 0);
}

// The path DOS names in capitals finds directories spelt otherwise; where
// two spellings exist, the capitals, as for files.
TEST_F(PosixFileSystemTest, DirectoriesOfAPathMatchWithoutRegardToCase) {
  ASSERT_EQ(mkdir("m", 0755), 0);
  ASSERT_EQ(mkdir("m/CcData", 0755), 0);
  Make("m/CcData/PostOff.dat", "data");
  FileHandle handle;
  std::string full_name;
  // Backslashes become slashes, then each component is looked up in the directory found before it:
  // M gives m, CCDATA gives CcData.
  ASSERT_EQ(files.Open("M\\CCDATA\\POSTOFF.DAT", OpenMode::kRead, handle, full_name),
            ErrorCode::kNone);
  EXPECT_EQ(ReadAll(handle), "data");
  files.Close(handle);
  // Full names are canonical, so this holds only where /tmp is not itself a symbolic link.
  EXPECT_EQ(full_name, dir + "/m/CcData/PostOff.dat");
  // An absolute path is resolved from the root in the same way. The missing file is created with
  // its name in capitals, inside the directory as it is spelt on disk.
  ASSERT_EQ(files.Open(dir + "/M/ccdata/mailbag.txt", OpenMode::kAppend, handle, full_name),
            ErrorCode::kNone);
  files.Close(handle);
  EXPECT_EQ(access("m/CcData/MAILBAG.TXT", F_OK), 0);
  std::vector<std::string> names;
  ASSERT_EQ(files.Match("M/CCDATA/*.*", names), ErrorCode::kNone);
  EXPECT_EQ(names.size(), 2u);

  // Needs a file system that tells case apart; elsewhere m would already stand in the way.
  ASSERT_EQ(mkdir("M", 0755), 0);
  ASSERT_EQ(mkdir("M/CCDATA", 0755), 0);
  Make("M/CCDATA/POSTOFF.DAT", "capitals");
  ASSERT_EQ(files.Open("m/ccdata/postoff.dat", OpenMode::kRead, handle, full_name),
            ErrorCode::kNone);
  EXPECT_EQ(ReadAll(handle), "capitals");
  files.Close(handle);
  // A component that matches nothing is kept as written, and the directory check then fails before
  // any file is created.
  EXPECT_EQ(files.Open("M/NONE/X.TXT", OpenMode::kWrite, handle, full_name),
            ErrorCode::kPathNotFound);
}

// A name replaced again and again swaps between two files, each written
// over in place: no replacement frees a file's blocks. Each content is
// whole, longer or shorter than the last, and nothing hidden outlives the
// file system.
TEST_F(PosixFileSystemTest, ReplacingOneNameAgainSwapsBetweenTwoFilesWrittenInPlace) {
  Make("KV_USER.RPT", "last run's message");
  std::set<ino_t> files_used;
  {
    // Owned by this block, so it is gone before the directory is searched for hidden files below.
    std::unique_ptr<FileSystem> run_owner = MakePosixFileSystem();
    FileSystem& run = *run_owner;
    // The lengths rise and fall so that a leftover tail would show: "short\r\n" goes over the 18
    // bytes of the last run's message and must be cut to 7, and the empty content goes over the 22
    // bytes of the first one and must be cut to 0.
    for (std::string content : {"a long first message\r\n", "short\r\n", "",
                                "the longest message of all, by far\r\n", "end\r\n"}) {
      FileHandle handle;
      std::string full_name;
      ASSERT_EQ(run.Open("kv_user.rpt", OpenMode::kReplace, handle, full_name), ErrorCode::kNone);
      ASSERT_EQ(run.Write(handle, content), ErrorCode::kNone);
      ASSERT_EQ(run.Close(handle), ErrorCode::kNone);
      EXPECT_EQ(Slurp("KV_USER.RPT"), content);
      struct stat info;
      ASSERT_EQ(stat("KV_USER.RPT", &info), 0);
      // The inode tells which file now bears the name: first the new one, then the original, and
      // so on in turn.
      files_used.insert(info.st_ino);
    }
    // One replacement abandoned: the name keeps its last content.
    FileHandle handle;
    std::string full_name;
    ASSERT_EQ(run.Open("KV_USER.RPT", OpenMode::kReplace, handle, full_name), ErrorCode::kNone);
    run.Write(handle, "lost");
    run.Abandon(handle);
    EXPECT_EQ(Slurp("KV_USER.RPT"), "end\r\n");
  }
  // Two only where renameat2 can exchange names; with a plain rename no old file is kept to be
  // written over.
  EXPECT_EQ(files_used.size(), 2u);
  EXPECT_EQ(system("ls -A | grep -q korvel"), 256) << "a replacement was left behind";
}

}  // namespace
}  // namespace korvel
