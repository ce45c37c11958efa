// SPDX-License-Identifier: MIT
#include "mailhost/ledger_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvel::tools::mailhost {
namespace {

namespace fs = std::filesystem;

// Runs a ledger through opening, adding and replacing on real files in a directory made fresh for
// the test and removed after it. Each successful Open takes the lock and keeps it until the next
// Add or Replace, so the tests pair the calls strictly. After each change the ledger is opened
// again, or the files are read directly, to see what reached the disk. The body seen is a view
// into the open file's mapping, so it is looked at only between Open and the call that ends it.
class LedgerFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvel-ledger-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir_);
    // Narrowed to the owner whatever access the umask left on the new directory.
    fs::permissions(dir_, fs::perms::owner_all);
    path_ = (dir_ / "korvel-test.ledger").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_;
  std::string path_;
};

// The body replaced whole, the entries added one write each; an addition
// a crash cut short is no entry, and goes before the next.
TEST_F(LedgerFiles, AddsToTheBodyAndWritesItAnew) {
  LedgerFile ledger;
  std::string_view body;
  std::string added, problem;
  ASSERT_TRUE(ledger.Open(path_, 5, body, added, problem)) << problem;
  EXPECT_EQ(body, "");
  EXPECT_EQ(added, "");
  ASSERT_TRUE(ledger.Replace("korvel-ledger 1\n", problem)) << problem;
  // The second round adds nothing: with no entry and no cut-off tail, Add leaves the file alone
  // and only unlocks, so one line is expected after both rounds.
  for (const char* entry : {"amy\tsize\t1\tdelivered\n", ""}) {
    ASSERT_TRUE(ledger.Open(path_, 5, body, added, problem)) << problem;
    EXPECT_EQ(body, "korvel-ledger 1\n");
    ASSERT_TRUE(ledger.Add(entry, problem)) << problem;
  }
  EXPECT_EQ(Contents(path_ + ".added"), "amy\tsize\t1\tdelivered\n");
  // The mask drops the bits beyond read, write and execute, so the comparison is with exactly
  // 0600.
  EXPECT_EQ(fs::status(path_ + ".added").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before Open reads it. They follow a whole line of 21 bytes and have no line end.
  std::ofstream(path_ + ".added", std::ios::app) << "bob\tsize\t2\tdeliv";  // cut short
  ASSERT_TRUE(ledger.Open(path_, 5, body, added, problem)) << problem;
  EXPECT_EQ(added, "amy\tsize\t1\tdelivered\n");
  // Open noted 21 as the length of the whole lines, and Add cuts the file back to it before
  // writing. Otherwise this entry would run on from "deliv" and make one garbled line.
  ASSERT_TRUE(ledger.Add("cy\tsize\t3\tdelivered\n", problem)) << problem;
  EXPECT_EQ(Contents(path_ + ".added"), "amy\tsize\t1\tdelivered\ncy\tsize\t3\tdelivered\n");

  ASSERT_TRUE(ledger.Open(path_, 5, body, added, problem)) << problem;
  // Replace writes just the text it is given and merges nothing: amy's entry is left out here, and
  // is gone from both files afterwards.
  ASSERT_TRUE(ledger.Replace("korvel-ledger 1\ncy\tsize\t3\tdelivered\n", problem)) << problem;
  EXPECT_FALSE(fs::exists(path_ + ".added")) << "the body holds every entry now";
  ASSERT_TRUE(ledger.Open(path_, 5, body, added, problem)) << problem;
  EXPECT_EQ(body, "korvel-ledger 1\ncy\tsize\t3\tdelivered\n");
  EXPECT_EQ(added, "");
  // Ends the last Open, giving up its lock and mapping.
  ASSERT_TRUE(ledger.Add("", problem));
}

// The entries added are trusted as the body is: a link in their place is
// neither read nor written through.
TEST_F(LedgerFiles, RefusesALinkWhereTheEntriesAddedLie) {
  const fs::path elsewhere = dir_ / "elsewhere";
  std::ofstream(elsewhere) << "";
  fs::create_symlink(elsewhere, path_ + ".added");
  LedgerFile ledger;
  std::string_view body;
  std::string added, problem;
  // The refusal also gives the lock back, which lets the same object open the ledger again below.
  EXPECT_FALSE(ledger.Open(path_, 5, body, added, problem));
  EXPECT_NE(problem.find("a link, not read"), std::string::npos) << problem;
  fs::remove(path_ + ".added");
  ASSERT_TRUE(ledger.Open(path_, 5, body, added, problem)) << problem;
  // The link now appears after a successful Open, so it is Add's own opening of the file that has
  // to refuse it.
  fs::create_symlink(elsewhere, path_ + ".added");
  EXPECT_FALSE(ledger.Add("amy\tsize\t1\tdelivered\n", problem));
  EXPECT_EQ(Contents(elsewhere.string()), "");
}

}  // namespace
}  // namespace korvel::tools::mailhost
