// SPDX-License-Identifier: MIT
// The programs over a made-up store that holds everything in memory: what
// CHKSTAT, EXPORT and IMPORT do is theirs, whatever the store.
#include "common/programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace korvel::tools {
namespace {

// Runs the programs inside the test process and checks their exit status, both output streams and
// what reached the store. Each run opens a new MemoryStore, but its data lives in the global
// `held`, so deliveries and ledger entries carry over from one run to the next within a test. The
// fixture refills `held` and moves into a temporary directory, where the message files are written
// and EXPORT leaves its output. The test of started names needs no fixture: --version or an
// unknown name ends the run before a store is opened.
struct Held {
  std::vector<User> users;
  // Runs parallel to `users`: Count reads the entry at the user's index, so there must be one for
  // each user.
  std::vector<bool> countable;
  std::vector<std::string> delivered;  // login: text
  // What RemindDays answers. SetUp puts it at 0, and only the pace test raises it.
  long long remind = 0;
  std::optional<std::string> ledger;  // its body; none: it cannot be had
  std::string added;                  // the entries added since
};
Held held;

// Holds nothing but its name. Ready, Counted and KeepInsteadOfDelivering stay at the defaults of
// Store.
class MemoryStore : public Store {
 public:
  const std::string& PostOffice() const override { return name_; }
  bool EachUser(Complaints&, const std::function<void(const User&)>& each) override {
    // Hands out the elements of `held.users` themselves, not copies, which Count depends on.
    for (const User& user : held.users) each(user);
    return true;
  }
  bool Count(const User& user, const Request& request, Figures& figures, Complaints&) override {
    // The index is the distance from the start of the vector, so `user` must be the very element
    // EachUser handed over. A copy would give a meaningless index.
    std::size_t at = static_cast<std::size_t>(&user - held.users.data());
    // Figures that tell the users apart: the first gets 1 and 1000, the third 3 and 3000. They are
    // filled in even when the answer is then false.
    figures = {static_cast<long long>(at + 1), 1000 * static_cast<long long>(at + 1), 0,
               request.kind == CheckKind::kSize ? 0 : 1};
    return held.countable[at];
  }
  std::string AddressOf(const User& user) const override { return user.name + "@main"; }
  Found Recipient(std::string_view name, User& user, Complaints&) override {
    std::size_t index = 0;
    Found found = FindRecipient(held.users, name, "postmaster", index);
    // `user` is written only when exactly one matches; for no match or several it stays as the
    // caller had it.
    if (found == Found::kOne) user = held.users[index];
    return found;
  }
  // Keeps one string per user: the login, the text pieces joined in order, then the details. The
  // attached file is not kept, so no test can see it here.
  std::vector<bool> Deliver(const Message& message, const std::vector<User>& users,
                            Complaints&) override {
    std::string text;
    for (const MessageFile::Piece& piece : message.text) text += piece.text;
    for (const User& user : users) {
      held.delivered.push_back(user.login + ": " + text + message.details);
    }
    return std::vector<bool>(users.size(), true);
  }
  bool FoldersOf(const User&, std::vector<FolderFigures>& folders, Complaints&) override {
    // Together 4000 bytes, so Archive's 3000 are the 75 % that the pace test looks for.
    folders = {{"INBOX", 1, 1000}, {"Archive", 2, 3000}};
    return true;
  }
  // With no answer here, a warning about old messages carries nothing after its text.
  bool OldOf(const User&, CheckKind, long long, Figures&, Complaints&) override { return false; }
  long long RemindDays() const override { return held.remind; }
  // An empty ledger and an absent one differ: the first opens with an empty body, the second fails
  // with a note. `body` is a view into `held.ledger` and holds only until that string is replaced,
  // while `added` is a copy. Nothing is locked.
  bool OpenLedger(std::string_view& body, std::string& added, Complaints& say) override {
    if (!held.ledger) say.Note("the ledger is locked");
    if (!held.ledger) return false;
    body = *held.ledger;
    added = held.added;
    return true;
  }
  bool AddToLedger(const std::string& entries, Complaints&) override {
    // Leaves the body alone, so a view given out by OpenLedger stays valid.
    held.added += entries;
    return true;
  }
  bool WriteLedger(const std::string& text, Complaints&) override {
    // Replaces the body and drops the additions, since the new text stands for the whole ledger.
    // This ends the life of a view given out earlier.
    held.ledger = text;
    held.added.clear();
    return true;
  }

 private:
  std::string name_ = "MAIN";
};

// Checks the password alone. The store it returns is new for each run, as it would be for a
// program started afresh.
std::unique_ptr<Store> Open(const Call& call, Complaints& say) {
  if (call.password != "SECRET") {
    say.Problem("invalid post office name or password");
    return nullptr;
  }
  return std::make_unique<MemoryStore>();
}

// The two kinds differ in where complaints go and in whether a message goes out without its
// missing files. Both leave the test sender empty and dry runs off, by default.
constexpr StoreKind kUnix = {Channel::kStandardError, false, &Open, "korvel(1)"};
constexpr StoreKind kDos = {Channel::kStandardOutput, true, &Open, "korvel(1)"};

// Login and name are the same, so two users given one full name can still be told apart.
User Named(const std::string& login, const std::string& full_name) {
  User user;
  user.login = user.name = login;
  user.full_name = full_name;
  return user;
}

struct Ran {
  int status;
  std::string out, err;
};

// Runs in a working directory of its own.
class Programs : public testing::Test {
 protected:
  void SetUp() override {
    // The values follow the order of Held's fields. The first "" makes the ledger present but
    // empty; without a value it would count as one that cannot be had.
    held = {{Named("pat", "Pat Merriman"), Named("j1", "John Smith"), Named("j2", "John Smith")},
            {true, true, true},
            {},
            0,
            "",
            ""};
    // Must follow the assignment above, since it works on the users just put there. The two John
    // Smiths end up listed by login, as the EXPORT test expects, and Pat Merriman by full name.
    AssignListedNames(held.users);
    home_ = std::filesystem::current_path();
    // The test's name in the path keeps one test's directory apart from another's.
    dir_ = std::filesystem::temp_directory_path() /
           ("korvel-programs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that ended before TearDown may have left.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The working directory belongs to the whole process, and the programs look for @FILE in it.
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the directory before removing it, since some systems refuse to remove the current
    // one.
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }
  static void Write(const std::string& name, const std::string& text) {
    // Binary, so that CR LF is written as given. The unnamed stream closes at the end of the
    // statement, so the file is complete before a program reads it.
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Puts the four leading words in front, so a test gives only what follows them: {"@MSG.TMP"} for
  // IMPORT becomes IMPORT MAIN SECRET STORE @MSG.TMP, with argc 5. SECRET is the password Open
  // accepts.
  static Ran Run(Program program, std::vector<std::string> words, const StoreKind& kind = kUnix) {
    words.insert(words.begin(), {std::string(NameOf(program)), "MAIN", "SECRET", "STORE"});
    std::vector<char*> argv;
    // The pointers are taken after the insert, which may move the strings; `words` must not change
    // again until the run is over.
    for (std::string& word : words) argv.push_back(word.data());
    // Both streams are captured in each run, so that a test can also check that the other one
    // stayed empty.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = RunProgram(program, static_cast<int>(argv.size()), argv.data(), kind);
    std::string out = testing::internal::GetCapturedStdout();
    return {status, out, testing::internal::GetCapturedStderr()};
  }

 private:
  std::filesystem::path home_, dir_;
};

TEST_F(Programs, ChkstatListsEveryMailboxItCanCountAndNamesTheRest) {
  Ran whole = Run(Program::kChkstat, {"MESSAGES/ALL"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
  // The total in columns 62 to 71.
  const std::string row = "Pat Merriman" + std::string(16, ' ') + "1" + std::string(12, ' ') +
                          "1000" + std::string(14, ' ') + "0" + std::string(7, ' ') + "1000";
  ASSERT_EQ(row.size(), 71u);
  // The line ends on both sides make the row match a whole line, not part of a longer one.
  EXPECT_NE(whole.out.find("\r\n" + row + "\r\n"), std::string::npos) << whole.out;
  EXPECT_NE(whole.out.find("3 mailboxes listed\r\n"), std::string::npos) << whole.out;

  // Index 1 is j1. One mailbox that cannot be counted costs the exit status, but the other two are
  // still listed.
  held.countable[1] = false;
  Ran partial = Run(Program::kChkstat, {"MESSAGES/TRASHFOLD/DAYS/", "7"});
  EXPECT_EQ(partial.status, 1);
  EXPECT_EQ(partial.err, "CHKSTAT: the mailbox of j1 is left out of the listing\n");
  EXPECT_NE(partial.out.find("Trash folders of post office MAIN, messages older than 7 days"),
            std::string::npos)
      << partial.out;
  EXPECT_NE(partial.out.find("2 mailboxes listed\r\n"), std::string::npos) << partial.out;
}

TEST_F(Programs, ComplaintsGoWhereTheStoreSaysAndEndTheirLinesSo) {
  struct Row {
    Program program;
    std::vector<std::string> words;
    const char* line;
  } rows[] = {
      {Program::kChkstat, {"MESSAGES/NONE"}, "CHKSTAT: unknown request MESSAGES/NONE"},
      {Program::kExport, {"NAMES.TMP"}, "EXPORT: no @file given"},
      {Program::kImport, {"@MISSING.TMP"}, "IMPORT: no message file MISSING.TMP"},
  };
  for (const Row& row : rows) {
    // The same failure under both kinds: the text stays the same, while the stream and the line
    // end change.
    Ran unix_run = Run(row.program, row.words, kUnix);
    EXPECT_EQ(unix_run.status, 1) << row.line;
    EXPECT_EQ(unix_run.err, std::string(row.line) + "\n");
    EXPECT_EQ(unix_run.out, "");
    Ran dos_run = Run(row.program, row.words, kDos);
    EXPECT_EQ(dos_run.status, 1) << row.line;
    EXPECT_EQ(dos_run.out, std::string(row.line) + "\r\n");
    EXPECT_EQ(dos_run.err, "");
  }
  // Built by hand, because Run would supply the leading words whose absence is tested here. Two
  // words also reach the check for --help and --version, which must let "MAIN" pass.
  std::vector<std::string> bare = {"CHKSTAT", "MAIN"};
  std::vector<char*> argv = {bare[0].data(), bare[1].data()};
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunProgram(Program::kChkstat, 2, argv.data(), kUnix), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CHKSTAT: usage: CHKSTAT postoffice password path ...\n");
}

TEST_F(Programs, ExportWritesEveryUserUnderItsListedName) {
  // The name is given in lower case and read back below in capitals, so on a system that tells
  // case apart EXPORT must have created it in capitals.
  Ran run = Run(Program::kExport, {"@names.tmp", "DIRECTORY/LL/LR"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The summary goes to standard output with CR LF even under the kind whose complaints end in a
  // plain line feed.
  EXPECT_EQ(run.out, "EXPORT 5.0: 3 directory entries exported\r\n");
  EXPECT_EQ(Read("NAMES.TMP"),
            "EXPORT 5.0  Directory of post office MAIN\r\n\r\n"
            "Name: Pat Merriman\r\nAddr: pat@main\r\nLocn: L\r\n\r\n"
            "Name: j1\r\nAddr: j1@main\r\nLocn: L\r\n\r\n"
            "Name: j2\r\nAddr: j2@main\r\nLocn: L\r\n\r\n");
}

TEST_F(Programs, ImportDeliversToTheUsersNamedAndNamesTheOthers) {
  // Three names with three outcomes: one user, none, and two who share a full name.
  Write("MSG.TMP",
        "Message:\r\nFrom: Veldrane\r\nTo: Pat Merriman\r\nTo: Nobody\r\nTo: John Smith\r\n"
        "Subject: hello\r\nContents:\r\nline\r\nInclude: TEXT.TXT\r\n");
  Write("TEXT.TXT", "included\r\n");
  Ran run = Run(Program::kImport, {"@MSG.TMP"});
  // One delivery out of three names is not all that was asked, hence 1, though the summary is
  // still printed.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "IMPORT 5.0: message from Veldrane delivered to 1 recipient(s)\r\n");
  EXPECT_EQ(run.err,
            "IMPORT: no user is named \"Nobody\"; not delivered to it\n"
            "IMPORT: \"John Smith\" names more than one user; delivered to none of them\n");
  // The included file's content stands where its Include line was, after "line".
  EXPECT_EQ(held.delivered, std::vector<std::string>{"pat: line\r\nincluded\r\n"});
}

// A file the message names that cannot be read: a mail host delivers
// nothing, the demo post office delivers the rest.
TEST_F(Programs, ImportWithAMissingFileDeliversAsTheStoreHasIt) {
  Write("MSG.TMP",
        "Message:\r\nFrom: V\r\nTo: pat\r\nSubject: s\r\nContents:\r\nline\r\n"
        "Include: GONE.TXT\r\nFile item: GONE.RPT\r\n");
  // Only the included file is named in the complaint, though the attached one is missing too.
  Ran refused = Run(Program::kImport, {"@MSG.TMP"}, kUnix);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "IMPORT: the included file GONE.TXT cannot be read; nothing delivered\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(held.delivered.empty());

  Ran partial = Run(Program::kImport, {"@MSG.TMP"}, kDos);
  // Status 0 although two files are reported missing: under this kind they do not count as
  // failures.
  EXPECT_EQ(partial.status, 0);
  EXPECT_EQ(partial.out,
            "IMPORT: include file GONE.TXT not found\r\n"
            "IMPORT: attached file GONE.RPT not found\r\n"
            "IMPORT 5.0: message from V delivered to 1 recipient(s)\r\n");
  // A single entry, since the refused run before it added none.
  EXPECT_EQ(held.delivered, std::vector<std::string>{"pat: line\r\n"});
}

// At a pace of 7 days a user warning of one kind goes once a week; the
// administrators' reports always go; a warning held back counts as
// delivered and is said.
TEST_F(Programs, ImportKeepsTheReminderPace) {
  held.remind = 7;
  Write("KV_USER.RPT",
        "Message: \r\nFrom: V\r\nTo: pat\r\nPriority: URGENT\r\nSubject: big\r\nContents:\r\n");
  Write("TRSHLOG.RPT",
        "Message: \r\nFrom: V\r\nTo: pat\r\nPriority: URGENT\r\nSubject: old\r\nContents:\r\n");
  Write("ADMIN.RPT",
        "Message:\r\nTo: pat\r\nFrom: V\r\nSubject: report\r\nContents:\r\nFile item: X.RPT\r\n");
  Write("X.RPT", "report\r\n");
  const std::string delivered = "IMPORT 5.0: message from V delivered to 1 recipient(s)\r\n";
  const std::string held_back =
      "IMPORT 5.0: message from V delivered to 0 recipient(s), held back for 1\r\n";
  // The order matters, as each run finds the ledger the earlier ones left. The second size warning
  // meets the entry of the first and ends with 2; the Trash warning goes although pat was warned
  // just before, being of another kind; the report goes twice. The pairs decay their literals to
  // const char*, so names of different lengths still make one list type.
  for (auto [file, status] :
       {std::pair{"@KV_USER.RPT", 0}, std::pair{"@KV_USER.RPT", 2}, std::pair{"@TRSHLOG.RPT", 0},
        std::pair{"@ADMIN.RPT", 0}, std::pair{"@ADMIN.RPT", 0}}) {
    Ran run = Run(Program::kImport, {file});
    EXPECT_EQ(run.status, status) << file << run.err;
    EXPECT_EQ(run.out, status == 2 ? held_back : delivered) << file;
  }
  // Five runs less the one held back.
  EXPECT_EQ(held.delivered.size(), 4u) << "the second size warning is held back";
  // The size warning tells where the space went; the others what the store
  // could not tell, nothing; a report never.
  EXPECT_NE(held.delivered[0].find("Where the space went:"), std::string::npos);
  EXPECT_NE(held.delivered[0].find("  Archive         2        3 KBytes   75 %\n"),
            std::string::npos)
      << held.delivered[0];
  // The message has no contents and OldOf gives no answer, so only the login prefix is left.
  EXPECT_EQ(held.delivered[1], "pat: ");
  EXPECT_EQ(held.delivered[2], "pat: ");
  // A further run of the same warning, now for its complaint: the reason for holding back is said
  // for each user.
  Ran again = Run(Program::kImport, {"@KV_USER.RPT"});
  EXPECT_EQ(again.err, "IMPORT: pat: held back: warned 0 days ago\n");
  // An entry may lie in the body or among the additions, so the two are joined and the test does
  // not depend on which.
  const std::string whole = *held.ledger + held.added;
  EXPECT_NE(whole.find("pat\tsize\t"), std::string::npos) << whole;
  // A warning held back leaves an entry too, not only one delivered.
  EXPECT_NE(whole.find("\theld back: warned 0 days ago\n"), std::string::npos);

  // A damaged ledger is taken as empty, and said; one that cannot be had
  // lets the warning go: delivered, the pace not kept.
  held.ledger = "damaged\n";
  // Without this the earlier entries would still be there beside the damaged body, and the warning
  // could be held back because of them.
  held.added.clear();
  Ran damaged = Run(Program::kImport, {"@KV_USER.RPT"});
  // A damaged ledger is said but does not change the status, since the warning went out.
  EXPECT_EQ(damaged.status, 0);
  EXPECT_EQ(damaged.err,
            "IMPORT: the ledger of the reminder pace is damaged (line 1 is no ledger entry); "
            "taken as empty\n");
  // The run that was held back delivered nothing, so the count goes from 4 to 5.
  EXPECT_EQ(held.delivered.size(), 5u);
  // Leaves the optional without a value, which makes OpenLedger fail.
  held.ledger.reset();
  Ran locked = Run(Program::kImport, {"@KV_USER.RPT"});
  // The output is that of an ordinary delivery; only the status and the complaints tell that the
  // pace was not kept.
  EXPECT_EQ(locked.status, 3);
  EXPECT_EQ(locked.out, delivered);
  EXPECT_EQ(locked.err,
            "IMPORT: the ledger is locked\n"
            "IMPORT: the reminder pace could not be kept; delivered as if it were 0\n");
  EXPECT_EQ(held.delivered.size(), 6u);
}

// A store's one program does what the name it was started by names,
// whichever way a system or a user spells it.
TEST(StoreProgram, IsTheProgramItWasStartedAs) {
  constexpr StoreKind kWithTestSender = {Channel::kStandardError, false, &Open, "korvel(1)",
                                         "korvel-kind-test"};
  // The names that must fail each miss by a little: a second .EXE, another extension, the test
  // sender's name cut short, and no name at all.
  const struct {
    const char* started;
    const char* version;  // what --version says; "" for none of its programs
  } kCases[] = {
      {"CHKSTAT.EXE", "CHKSTAT"},
      {"chkstat", "CHKSTAT"},
      {"/usr/libexec/korvel/kind/Export.exe", "EXPORT"},
      {"C:\\KORVEL\\POSTOFFICE\\IMPORT.EXE", "IMPORT"},
      {"../kind/IMPORT", "IMPORT"},
      {"korvel-kind-test", "korvel-kind-test"},
      {"KORVEL-KIND-TEST.EXE", "korvel-kind-test"},
      {"IMPORT.EXE.EXE", ""},
      {"CHKSTAT.COM", ""},
      {"korvel-kind", ""},
      {"", ""},
  };
  for (const auto& one : kCases) {
    // Copies, because argv needs writable characters and the table holds literals.
    std::string started = one.started, version = "--version";
    char* argv[] = {started.data(), version.data(), nullptr};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // --version makes the chosen program name itself without a store being opened. The test sender
    // answers with the kind's spelling, even when started in capitals.
    int status = RunStoreProgram(2, argv, kWithTestSender);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    if (*one.version != '\0') {
      EXPECT_EQ(status, 0) << one.started;
      // Compares up to and including ") ", so the test does not depend on the version number that
      // follows.
      EXPECT_EQ(out.substr(0, out.find(") ") + 2), std::string(one.version) + " (korvel) ")
          << one.started;
      EXPECT_EQ(err, "") << one.started;
    } else {
      EXPECT_EQ(status, 1) << one.started;
      EXPECT_EQ(out, "") << one.started;
      EXPECT_NE(err.find("names none of its programs; run it as CHKSTAT, EXPORT, IMPORT or "
                         "korvel-kind-test"),
                std::string::npos)
          << err;
    }
  }
  // A store without a test sender is not started as one.
  std::string started = "korvel-kind-test", version = "--version";
  char* argv[] = {started.data(), version.data(), nullptr};
  testing::internal::CaptureStderr();
  // The very name that worked above matches nothing under a kind whose test sender is empty, and
  // the advice then leaves it out.
  EXPECT_EQ(RunStoreProgram(2, argv, kUnix), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("run it as CHKSTAT, EXPORT or IMPORT"),
            std::string::npos);
}

}  // namespace
}  // namespace korvel::tools
