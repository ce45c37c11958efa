// SPDX-License-Identifier: MIT
#include "maildir/walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

namespace korvel::tools::maildir {
namespace {

// Checks the Maildir reader on single message names and on real directory trees built under the
// system's temporary directory. The name tests compare decoded sizes and folder names with fixed
// tables; the directory test drives the reader twice over one descriptor; the last two hold the
// one-pass count against the folder-by-folder count and against the full check. Fixtures make a
// fresh root for each test and remove it afterwards. Where a walk is used, Check comes first, and
// the folder and count calls follow on the same walk object.
TEST(MessageName, TellsTheSizeAndWhetherTheNameKeepsTheRules) {
  struct Row {
    const char* name;
    bool in_new;
    bool sized;
    long long size;
    // Independent of `sized`: a bare name in new/ has no size and still keeps the rules, while
    // "S=10:2," in new/ has the size 10 and breaks them.
    bool by_the_rules;
  } rows[] = {
      {"1700000000.M1P2.host,S=1234", true, true, 1234, true},
      {"1700000000.M1P2.host,S=1234:2,S", false, true, 1234, true},
      {"1700000000.M1P2.host,S=1234,W=1260:2,", false, true, 1234, true},
      {"1700000000.M1P2.host:1,", false, false, 0, true},  // the older info
      {"1700000000.M1P2.host", true, false, 0, true},
      // An info part in new/, none in cur/, another version's info.
      {"1700000000.M1P2.host,S=10:2,", true, true, 10, false},
      {"1700000000.M1P2.host,S=10", false, true, 10, false},
      {"1700000000.M1P2.host,S=10:3,", false, true, 10, false},
      // An S= field that is no number gives no size.
      {"1700000000.M1P2.host,S=", true, false, 0, false},
      {"1700000000.M1P2.host,S=12x", true, false, 0, false},
      {"1700000000.M1P2.host,S=99999999999999999999", true, false, 0, false},
      // An S= after the info is a flag's, not the size.
      {"1700000000.M1P2.host:2,S=12", false, false, 0, false},
  };
  for (const Row& row : rows) {
    MessageName told = ReadMessageName(row.name, row.in_new);
    EXPECT_EQ(told.sized, row.sized) << row.name;
    // The 0 in the rows without a size is only a filler: what `size` holds when `sized` is false
    // is not tested.
    if (row.sized) {
      EXPECT_EQ(told.size, row.size) << row.name;
    }
    EXPECT_EQ(told.by_the_rules, row.by_the_rules) << row.name;
  }
}

// A Maildir whose folders are named as clients in other languages make
// them: in modified UTF-7, as Dovecot's UTF-8 option keeps them, in
// small letters, and one that is no modified UTF-7.
class FolderNamed : public testing::Test {
 protected:
  void SetUp() override {
    // The steady clock's count in the name keeps the trees of tests that run one after another
    // apart.
    root_ = std::filesystem::temp_directory_path() /
            ("korvel-walk-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    // The empty name stands for the Maildir itself, so its own tmp, new and cur are made by the
    // same loop as those of the six folders.
    for (const char* folder : {"", ".Entw&APw-rfe", ".&AMk-l&AOk-ments envoy&AOk-s", ".sent",
                               ".Tom&Jerry", ".Gelöschte Elemente", ".Archive.2024"}) {
      for (const char* part : {"tmp", "new", "cur"}) {
        std::filesystem::create_directories(root_ / "Maildir" / folder / part);
      }
    }
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(FolderNamed, ANameIsFoundAsPeopleReadItAndShownSo) {
  MaildirWalk walk(root_.string());
  std::string problem;
  // An ASSERT, since the lookups below mean nothing on a Maildir that did not pass.
  ASSERT_EQ(walk.Check((root_ / "Maildir").string(), problem), MaildirWalk::State::kSound)
      << problem;
  // The rows cover letter case beyond ASCII ("ÉLÉMENTS"), a "&" that begins no encoded stretch and
  // is matched as it stands ("Tom&Jerry"), and "/" in the asked name where the directory has "."
  // ("Archive/2024").
  const struct {
    const char* name;
    const char* path;  // "" for none
  } kCases[] = {
      {"Éléments envoyés", ".&AMk-l&AOk-ments envoy&AOk-s"},
      {"ÉLÉMENTS ENVOYÉS", ".&AMk-l&AOk-ments envoy&AOk-s"},
      {"Entwürfe", ".Entw&APw-rfe"},
      {"Sent", ".sent"},
      {"Gelöschte Elemente", ".Gelöschte Elemente"},
      {"gelöschte elemente", ".Gelöschte Elemente"},
      {"Tom&Jerry", ".Tom&Jerry"},
      {"Archive/2024", ".Archive.2024"},
      {"Elementy wysłane", ""},
  };
  for (const auto& one : kCases) {
    bool found = false;
    EXPECT_EQ(walk.FindFolder({one.name}, false, found), one.path) << one.name;
    // The flag is checked apart from the path: a row with "" as its path expects `found` to be
    // false, the others true.
    EXPECT_EQ(found, *one.path != '\0') << one.name;
  }
  bool found = false;
  // Neither of the first two names is in the tree, so a miss must not end the search before the
  // third is tried.
  EXPECT_EQ(walk.FindFolder({"Sent Items", "Elementy wysłane", "Entwürfe"}, false, found),
            ".Entw&APw-rfe")
      << "the first of the names the Maildir holds";

  std::vector<std::string> notes, shown;
  for (const std::string& folder : walk.Folders(false, notes)) {
    shown.push_back(ShownFolder(folder, false));
  }
  // After INBOX the order is that of the directory names' bytes, not of the names shown: "Éléments
  // envoyés" precedes "Archive.2024" because its directory name begins with "&", and "sent" is
  // last because small letters follow capitals. The leading "." is dropped, the one inside
  // "Archive.2024" stays.
  EXPECT_EQ(shown,
            (std::vector<std::string>{"INBOX", "Éléments envoyés", "Archive.2024", "Entwürfe",
                                      "Gelöschte Elemente", "Tom&Jerry", "sent"}));
  // In the other layout a folder is a path without a leading dot, its parts divided by "/"; the
  // encoded part is decoded and the "/" kept.
  EXPECT_EQ(ShownFolder("Entw&APw-rfe/Alt", true), "Entwürfe/Alt");
}

// A scratch directory of the test's own.
class Scratch : public testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("korvel-walk-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(root_);
  }
  // remove_all deletes a symbolic link itself and not what it points to, so the links the tests
  // below make, one of them to this very root, do no harm here.
  void TearDown() override { std::filesystem::remove_all(root_); }
  void Message(const std::filesystem::path& dir, const std::string& name) {
    std::filesystem::create_directories(dir);
    // The file holds one byte whatever size its name claims, which lets a test tell a size taken
    // from the name (300) from one taken from the file (1).
    std::ofstream(dir / name) << "x";
  }
  std::filesystem::path root_;
};

using DirectoryReading = Scratch;

// More names than one call of the reader's buffer holds: each once, "." and
// ".." never, and again from the start when asked.
TEST_F(DirectoryReading, GivesEveryEntryOnceAcrossManyCallsAndAgainOnRewind) {
  std::set<std::string> made;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "1700000000.M" + std::to_string(i) + "P1.a-host-name-that-is-long,S=1";
    std::ofstream(root_ / name) << "";
    made.insert(name);
  }
  std::filesystem::create_directory(root_ / "sub");
  made.insert("sub");
  Descriptor dir(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(dir.is_open());
  DirectoryReader reader;
  // The second turn uses the descriptor the first has read to its end, so it sees the names again
  // only if `rewind` takes it back to the start.
  for (bool rewind : {false, true}) {
    std::set<std::string> read;
    int dirs = 0;
    ASSERT_TRUE(reader.Start(dir.fd(), rewind));
    DirectoryReader::Entry entry;
    while (reader.Next(entry)) {
      EXPECT_TRUE(read.insert(entry.name).second) << entry.name;
      if (entry.type == DT_DIR) ++dirs;
    }
    // Next returns false at the end and on a failure alike; the error code tells which it was.
    EXPECT_EQ(reader.error(), 0);
    EXPECT_EQ(read, made);
    // Not exactly 1: a file system may report an entry's type as unknown, and then "sub" is not
    // seen as a directory.
    EXPECT_LE(dirs, 1);
  }
}

using OnePass = Scratch;

// CountAll reads the whole Maildir in one pass: what Count of each of
// Folders adds up to, in both layouts, with the same notes; and where
// Check left the Maildir's parts to it, what Check would have said.
TEST_F(OnePass, CountsWhatEachFolderCountedAloneAddsUpTo) {
  for (bool fs_layout : {false, true}) {
    // The second turn builds the other layout at the same path; folders left from the first would
    // be there as well.
    std::filesystem::remove_all(root_ / "Maildir");
    const std::filesystem::path maildir = root_ / "Maildir";
    Message(maildir / "cur", "1.M1P1.h,S=10:2,S");
    Message(maildir / "new", "2.M2P2.h,S=20");
    std::filesystem::create_directories(maildir / "tmp");
    for (const char* folder :
         fs_layout ? std::vector<const char*>{"Sent", "Archive", "Archive/2024"}
                   : std::vector<const char*>{".Sent", ".Archive", ".Archive.2024"}) {
      Message(maildir / folder / "cur", "3.M3P3.h,S=300:2,");
      Message(maildir / folder / "new", "4.M4P4.h");  // sized by its file
    }
    // A link to a folder already counted: followed, it would add two messages, 10 in place of 8.
    std::filesystem::create_directory_symlink(maildir / (fs_layout ? "Sent" : ".Sent"),
                                              maildir / (fs_layout ? "Linked" : ".Linked"));
    MaildirWalk walk(root_.string());
    std::string problem;
    ASSERT_EQ(walk.Check(maildir.string(), problem), MaildirWalk::State::kSound) << problem;
    Figures each;
    std::vector<std::string> problems, notes, folder_notes;
    for (const std::string& folder : walk.Folders(fs_layout, folder_notes)) {
      // `each` is handed to every call, so it gathers the sum over the folders.
      ASSERT_TRUE(walk.Count(folder, nullptr, each, problems, notes)) << folder;
    }
    ASSERT_EQ(walk.Check(maildir.string(), problem, MaildirWalk::Parts::kInTheWalk),
              MaildirWalk::State::kSound);
    Figures all;
    std::vector<std::string> all_notes;
    EXPECT_TRUE(walk.CountAll(fs_layout, all, problems, all_notes));
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_EQ(all.messages, 8) << fs_layout;
    EXPECT_EQ(all.messages, each.messages);
    // INBOX gives 10 + 20; each of the three folders gives 300 from a name and 1 from a file's
    // length, 933 in all.
    EXPECT_EQ(all.bytes, 10 + 20 + 3 * 301);
    EXPECT_EQ(all.bytes, each.bytes);
    EXPECT_EQ(all_notes, folder_notes);
    EXPECT_EQ(all_notes.size(), 1u);
  }
}

TEST_F(OnePass, TellsABrokenMaildirAsCheckDoes) {
  const std::filesystem::path maildir = root_ / "Maildir";
  struct Case {
    const char* part;
    bool link;
    const char* says;
  } cases[] = {{"tmp", true, "/Maildir/tmp: a link, not followed"},
               {"cur", true, "/Maildir/cur: a link, not followed"},
               {"new", false, "/Maildir/new: not a directory"}};
  for (const Case& one : cases) {
    std::filesystem::remove_all(maildir);
    for (const char* part : {"tmp", "new", "cur"}) {
      // The part under test is left out here so that a link or a plain file can take its name
      // below.
      if (part != std::string(one.part)) std::filesystem::create_directories(maildir / part);
    }
    // A sound folder with a message in it, so that the count of 0 at the end shows the walk
    // stopped and not that there was nothing to count.
    Message(maildir / ".Sent" / "cur", "3.M3P3.h,S=300:2,");
    if (one.link) {
      // The target is an existing directory, so the part is refused for being a link and not for
      // leading nowhere.
      std::filesystem::create_directory_symlink(root_, maildir / one.part);
    } else {
      std::ofstream(maildir / one.part) << "";
    }
    MaildirWalk walk(root_.string());
    std::string checked, problem;
    EXPECT_EQ(walk.Check(maildir.string(), checked), MaildirWalk::State::kBroken);
    // The same tree passes here because its parts are left to CountAll, which must then fail with
    // the very text the full check gave.
    EXPECT_EQ(walk.Check(maildir.string(), problem, MaildirWalk::Parts::kInTheWalk),
              MaildirWalk::State::kSound);
    Figures all;
    std::vector<std::string> problems, notes;
    EXPECT_FALSE(walk.CountAll(false, all, problems, notes));
    EXPECT_EQ(problems, std::vector<std::string>{checked});
    EXPECT_NE(checked.find(one.says), std::string::npos) << checked;
    EXPECT_EQ(all.messages, 0) << "a broken Maildir is counted no further";
  }
}

}  // namespace
}  // namespace korvel::tools::maildir
