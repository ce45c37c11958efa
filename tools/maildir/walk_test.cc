// SPDX-License-Identifier: MIT
#include "maildir/walk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace korvel::tools::maildir {
namespace {

TEST(MessageName, TellsTheSizeAndWhetherTheNameKeepsTheRules) {
  struct Row {
    const char* name;
    bool in_new;
    bool sized;
    long long size;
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
    root_ = std::filesystem::temp_directory_path() /
            ("korvel-walk-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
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
  ASSERT_EQ(walk.Check((root_ / "Maildir").string(), problem), MaildirWalk::State::kSound)
      << problem;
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
    EXPECT_EQ(found, *one.path != '\0') << one.name;
  }
  bool found = false;
  EXPECT_EQ(walk.FindFolder({"Sent Items", "Elementy wysłane", "Entwürfe"}, false, found),
            ".Entw&APw-rfe")
      << "the first of the names the Maildir holds";

  std::vector<std::string> notes, shown;
  for (const std::string& folder : walk.Folders(false, notes)) {
    shown.push_back(ShownFolder(folder, false));
  }
  EXPECT_EQ(shown,
            (std::vector<std::string>{"INBOX", "Éléments envoyés", "Archive.2024", "Entwürfe",
                                      "Gelöschte Elemente", "Tom&Jerry", "sent"}));
  EXPECT_EQ(ShownFolder("Entw&APw-rfe/Alt", true), "Entwürfe/Alt");
}

}  // namespace
}  // namespace korvel::tools::maildir
