// SPDX-License-Identifier: MIT
#include "postoffice/user_directory.h"

#include <gtest/gtest.h>

#include "postoffice/test_post_office.h"
#include "text/test_support.h"

namespace korvel {
namespace {

// The console gets one line from PrintLine in both modes; the four TracePrint calls add theirs in
// debug mode, which makes five. The password is in the command that runs but not in the display.
TEST(ExportNames, ShowsOneBlankLineOrFiveInDebugMode) {
  const Settings s = PostOffice();
  TestRun quiet;
  ExportNames(quiet.rt, s);
  EXPECT_EQ(quiet.output(), " \r\n");
  EXPECT_EQ(
      quiet.fake.processes.commands,
      std::vector<std::string>{"EXPORT MAIN SECRET M:\\CCDATA @NAMES.TMP  DIRECTORY/LL/LR > NUL"});

  TestRun debug;
  debug.rt.console.debug_mode = true;
  ExportNames(debug.rt, s);
  EXPECT_EQ(debug.output(),
            Lines({" ", std::string(76, '='), "Sub:  ExportNames (Export User Names)", " ",
                   "  EXPORT MAIN ******** M:\\CCDATA @NAMES.TMP DIRECTORY/LL/LR > NUL"}));
}

TEST(ExportNames, CommandThatCannotBeBuiltIsNotRun) {
  Settings s;
  s.PoName = "MAIN";
  // The ">" makes ExportCommand raise, so the command handed on to RunPostOfficeProgram is still
  // the empty default and must not start anything.
  s.PoPass = "PASS>C:\\X";
  s.PoPath = "P";
  TestRun run;
  ExportNames(run.rt, s);
  EXPECT_TRUE(run.fake.processes.commands.empty());
}

// The comments line comes before the user it resembles and lacks "Name:", so it must not match.
// Other lines have extra blanks on both sides of the name, a name of 60 characters to be cut to
// 50, and "Name:" away from the line's start.
const std::string kNames =
    "Directory listing\r\n"
    "Name: Oakhurst, Tamsin Bartholomew-Smythe\r\n"
    "Comments: Oakhurst, Tamsin Bartholomew-Jones\r\n"
    "Name: Oakhurst, Tamsin Bartholomew-Jones\r\n"
    "Name:   castellan, leopold ambrose frederick  \r\n"
    "Name: " +
    std::string(60, 'L') +
    "\r\n"
    "Alias Name: Merriman, Patricia Ann Louise\r\n";

TEST(ResolveFullName, TheOneNameThatBeginsWithTheCutNameElseTheFirstLineHoldingIt) {
  struct Row {
    std::string name, expected;
    bool ambiguous;
  };
  // In the alias row the result is taken from the sixth character of "Alias Name: Merriman, ...",
  // the blank before "Name:", which is then trimmed. That is why the answer still carries "Name:
  // ". The row in capitals finds nothing, since case counts.
  const Row rows[] = {
      // two users begin so: nobody is guessed
      {"Oakhurst, Tamsin Bar", "Oakhurst, Tamsin Bar", true},
      // the one that begins so, after a line that only holds the name
      {"Oakhurst, Tamsin Bartholomew-J", "Oakhurst, Tamsin Bartholomew-Jones", false},
      {"castellan, leopold a", "castellan, leopold ambrose frederick", false},
      {"CASTELLAN, LEOPOLD A", "CASTELLAN, LEOPOLD A", false},
      {std::string(20, 'L'), std::string(50, 'L'), false},
      // no candidate: the first line holding "Name:" and the name, as read
      {"Merriman, Patricia A", "Name: Merriman, Patricia Ann Louise", false},
      {"Nobody, At All Here.", "Nobody, At All Here.", false},
  };
  for (const Row& row : rows) {
    TestRun run;
    // The lookup opens NAMES.TMP, so this also relies on the fake files ignoring case.
    run.fake.files.Put("names.tmp", kNames);
    FullName full = ResolveFullName(run.rt, row.name);
    EXPECT_EQ(full.name, row.expected) << row.name;
    EXPECT_EQ(full.ambiguous, row.ambiguous) << row.name;
    // The ambiguous row leaves the loop at the second candidate, before the end of the file, and
    // must close its channel all the same.
    EXPECT_EQ(run.fake.files.OpenHandles(), 0) << row.name;
  }
}

TEST(ResolveFullName, CandidatesAreNameLinesWhoseNameBeginsWithTheCutName) {
  const std::string cut = "Bartholomew-Castella";
  struct Row {
    std::string names, expected;
    bool ambiguous;
  };
  // In the first row the Smith line contains the cut name but does not begin with it, so the later
  // candidate wins. The second shows that a name equal to the cut name counts as a candidate
  // beside a longer one. In "x Name: ..." the sixth character is the "e", hence the odd result.
  // The line of 40000 characters cannot be read and is passed over without losing the candidate
  // found before it.
  const Row rows[] = {
      {"Name: Smith, Bartholomew-Castellan\r\nName: Bartholomew-Castellan, Leo\r\n",
       "Bartholomew-Castellan, Leo", false},
      {"Name: Bartholomew-Castella\r\nName: Bartholomew-Castellan, Leo\r\n", cut, true},
      {"Name:    Bartholomew-Castellan, Leo  \r\nName: Bartholomew-Castellan, Ann\r\n", cut, true},
      {"Alias Name: Bartholomew-Castellan, Leo\r\n", "Name: Bartholomew-Castellan, Leo", false},
      {"x Name: Bartholomew-Castellan, Leo\r\nName: bartholomew-castellan, ann\r\n",
       "e: Bartholomew-Castellan, Leo", false},
      {"Name: Bartholomew-Castellan, Leo\r\n" + std::string(40000, 'x') + "\r\n",
       "Bartholomew-Castellan, Leo", false},
  };
  for (const Row& row : rows) {
    TestRun run;
    run.fake.files.Put("NAMES.TMP", row.names);
    FullName full = ResolveFullName(run.rt, cut);
    EXPECT_EQ(full.name, row.expected) << row.names.substr(0, 60);
    EXPECT_EQ(full.ambiguous, row.ambiguous) << row.names.substr(0, 60);
  }
}

// Both readings, line by line and held in memory, give the same answers.
FullName BothWays(const std::string& names, const std::string& name, Cut cut) {
  TestRun plain, indexed;
  plain.fake.files.Put("NAMES.TMP", names);
  indexed.fake.files.Put("NAMES.TMP", names);
  FullName expected = ResolveFullName(plain.rt, name, cut);
  UserDirectory directory;
  // Without this Refresh the directory would hold nothing and Resolve would hand over to
  // ResolveFullName, so the comparison would test that function against itself.
  directory.Refresh(indexed.rt);
  FullName got = directory.Resolve(indexed.rt, name, cut);
  EXPECT_EQ(got.name, expected.name) << names;
  EXPECT_EQ(got.ambiguous, expected.ambiguous) << names;
  // The plain answer is returned so that callers can check it against a fixed value too; two
  // readings that agree could still both be wrong.
  return expected;
}

TEST(ResolveFullName, CandidatesThatGiveTheSameFullNameAreOne) {
  const std::string cut = "Bartholomew-Castella";
  struct Row {
    std::string names, expected;
    bool ambiguous;
  };
  // The second row differs in blanks alone, which are trimmed before the results are compared. In
  // the third the repeated name counts once and the other name makes two, in file order as well as
  // in the sorted order of the held directory.
  const Row rows[] = {
      {"Name: Bartholomew-Castellan, Leo\r\nName: Bartholomew-Castellan, Leo\r\n",
       "Bartholomew-Castellan, Leo", false},
      {"Name:   Bartholomew-Castellan, Leo  \r\nName: Bartholomew-Castellan, Leo\r\n",
       "Bartholomew-Castellan, Leo", false},
      {"Name: Bartholomew-Castellan, Leo\r\nName: Bartholomew-Castellan, Leo\r\n"
       "Name: Bartholomew-Castellan, Ann\r\n",
       cut, true},
  };
  for (const Row& row : rows) {
    FullName full = BothWays(row.names, cut, Cut::kFilled);
    EXPECT_EQ(full.name, row.expected) << row.names;
    EXPECT_EQ(full.ambiguous, row.ambiguous) << row.names;
  }
}

// "Oakhurst, Tam Jonas Smith" in 20 columns is "Oakhurst, Tam Jonas ": its
// 19 characters may be a whole name or the start of one.
TEST(ResolveFullName, NameCutAtABlankIsLookedUpWithTheBlank) {
  const std::string name = "Oakhurst, Tam Jonas";
  struct Row {
    std::string names, expected;
    bool ambiguous;
  };
  // The name has 19 characters, so the one at index 19 decides: a blank in "Jonas Smith" makes a
  // candidate, the "s" in "Jonasson" does not. A full name that ends there is one too, which makes
  // the third row ambiguous.
  const Row rows[] = {
      {"Name: Oakhurst, Tam Jonas Smith\r\n", "Oakhurst, Tam Jonas Smith", false},
      {"Name: Oakhurst, Tam Jonas\r\n", name, false},
      {"Name: Oakhurst, Tam Jonas\r\nName: Oakhurst, Tam Jonas Smith\r\n", name, true},
      {"Name: Oakhurst, Tam Jonasson\r\n", name, false},
      // no candidate: the name stays, with no look for a line that holds it
      {"Alias Name: Oakhurst, Tam Jonas Smith\r\n", name, false},
      {"", name, false},
  };
  for (const Row& row : rows) {
    FullName full = BothWays(row.names, name, Cut::kAtBlank);
    EXPECT_EQ(full.name, row.expected) << row.names;
    EXPECT_EQ(full.ambiguous, row.ambiguous) << row.names;
  }
}

TEST(UserDirectory, ListedNamesAreLookedUpWhenTheyFillOrEndOnABlank) {
  TestRun run;
  run.fake.files.Put("NAMES.TMP",
                     "Name: Oakhurst, Tam Jonas Smith\r\nName: Castellan, Leopold Ambrose\r\n");
  UserDirectory directory;
  directory.Refresh(run.rt);
  struct Row {
    std::string columns, name, expected;
  };
  // The third row has 19 columns, so no blank shows that the name was cut, and it is kept although
  // a longer name exists. The last two give names of 18 and 13 characters, too short for a lookup.
  const Row rows[] = {
      {"Oakhurst, Tam Jonas ", "Oakhurst, Tam Jonas", "Oakhurst, Tam Jonas Smith"},
      {"Castellan, Leopold A", "Castellan, Leopold A", "Castellan, Leopold Ambrose"},
      {"Oakhurst, Tam Jonas", "Oakhurst, Tam Jonas", "Oakhurst, Tam Jonas"},  // the line ended
      {" akhurst, Tam Jonas ", "akhurst, Tam Jonas", "akhurst, Tam Jonas"},
      {"Oakhurst, Tam      ", "Oakhurst, Tam", "Oakhurst, Tam"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(directory.ResolveListed(run.rt, row.columns, row.name).name, row.expected)
        << row.columns;
  }
}

TEST(ResolveFullName, MissingOrEmptyDirectoryLeavesTheNameAsItWas) {
  TestRun missing;
  FullName full = ResolveFullName(missing.rt, "Oakhurst, Tamsin Bar");
  EXPECT_EQ(full.name, "Oakhurst, Tamsin Bar");
  EXPECT_FALSE(full.ambiguous);
  // Just the first code is checked, as later steps on the channel that was not opened may hand
  // over codes of their own.
  EXPECT_EQ(missing.trap.codes.front(), ErrorCode::kFileNotFound);

  TestRun empty;
  empty.fake.files.Put("NAMES.TMP", "");
  EXPECT_EQ(ResolveFullName(empty.rt, "Oakhurst, Tamsin Bar").name, "Oakhurst, Tamsin Bar");
  // An empty file is at its end at once, which is no failure, so the trap stays empty.
  EXPECT_TRUE(empty.trap.codes.empty());
}

// A directory of many users in the layout EXPORT writes, with the cases
// that make the lookup hard: names that are part of others', two users
// whose names share their first 20 characters, "Name:" later in a line,
// address lines that hold a name, a user whose name is exactly a cut name.
std::string ManyUsers(int count) {
  std::string names = "EXPORT 5.0  Directory\r\n\r\n";
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    // The first divisor that fits decides: 77 is a multiple of both 7 and 11 and gets the first
    // form. The first two forms are longer than 20 characters and share their start, so their cut
    // names are ambiguous.
    std::string name = i % 7 == 0    ? "Bartholomew-Castellan, User " + n
                       : i % 11 == 0 ? "Oakhurst, Tamsin Bartholomew-" + n
                       : i % 13 == 0 ? "Castellan, User " + n
                                     : "Merriman, Pat " + n;
    // The address line repeats the name without "Name:", so neither reading may answer from it,
    // and the held directory does not keep it.
    names += "Name: " + name + "\r\nAddr: Home of " + name + "\r\n";
    // These lines can answer just the search for a line that contains the name: they are kept in
    // memory but are not among the sorted full names.
    if (i % 17 == 0) names += "Alias Name: " + name + " Senior\r\n";
  }
  // The bare "Name:" gives an empty full name, whose start is the very end of its line. The line
  // of Qs has no blank after the colon, so its name starts right at the sixth character.
  return names + "Name: Bartholomew-Castella\r\nName:\r\nName:" + std::string(30, 'Q') + "\r\n";
}

TEST(UserDirectory, AnswersAsTheLineByLineReadingForEveryKindOfName) {
  TestRun plain, indexed;
  const std::string names = ManyUsers(2000);
  plain.fake.files.Put("NAMES.TMP", names);
  indexed.fake.files.Put("NAMES.TMP", names);
  UserDirectory directory;
  std::vector<std::string> lookups;
  for (int i = 0; i < 2000; i += 3) {
    std::string n = std::to_string(i);
    for (std::string full :
         {"Bartholomew-Castellan, User " + n, "Oakhurst, Tamsin Bartholomew-" + n,
          "Castellan, User " + n, "Merriman, Pat " + n}) {
      // A name shorter than 20 characters stays whole here, such as "Merriman, Pat 3", which also
      // begins "Merriman, Pat 30" and others.
      lookups.push_back(full.substr(0, 20));
      lookups.push_back(full.substr(3, 20));  // a part of a name, never its start
      lookups.push_back(full);
    }
  }
  // "Home of Merriman, Pa" occurs on address lines alone, so it must come back unchanged. The 20
  // Qs must give all 30.
  lookups.insert(lookups.end(),
                 {"Nobody, At All Here.", "Bartholomew-Castella", "QQQQQQQQQQQQQQQQQQQQ",
                  "Home of Merriman, Pa", "Pat 1999 Senior"});
  // Past its bound the directory holds nothing and reads the file for
  // each lookup: the answers are the same.
  TestRun bounded_run;
  bounded_run.fake.files.Put("NAMES.TMP", names);
  // Two thousand name lines take far more than 4096 bytes, so loading stops early and Refresh
  // remembers the file's identity in order not to try the same file again.
  UserDirectory bounded(4096);
  directory.Refresh(indexed.rt);
  bounded.Refresh(bounded_run.rt);
  for (std::size_t i = 0; i < lookups.size(); ++i) {
    const std::string& name = lookups[i];
    FullName expected = ResolveFullName(plain.rt, name);
    FullName got = directory.Resolve(indexed.rt, name);
    ASSERT_EQ(got.name, expected.name) << name;
    ASSERT_EQ(got.ambiguous, expected.ambiguous) << name;
    // A bounded lookup reads the file itself, so one name in sixteen is compared this way. The
    // names come in groups of twelve, and steps of 16 land on places 0, 4 and 8 of a group: a cut
    // start, an inner part and a whole name.
    if (i % 16 != 0) continue;
    got = bounded.Resolve(bounded_run.rt, name);
    ASSERT_EQ(got.name, expected.name) << name;
    ASSERT_EQ(got.ambiguous, expected.ambiguous) << name;
    ASSERT_EQ(bounded.HeldBytes(), 0u);
  }
  EXPECT_GT(directory.HeldBytes(), 0u);
  // The address lines are left out, which saves more than the four bytes held for the start of
  // each full name.
  EXPECT_LT(directory.HeldBytes(), names.size());
  for (const TestRun* run : {&indexed, &bounded_run}) {
    EXPECT_EQ(run->rt.files.OpenCount(), 0);
    EXPECT_EQ(run->fake.files.OpenHandles(), 0);
  }
}

TEST(UserDirectory, ReadsTheFileAnewWhenItChangedBetweenChecks) {
  TestRun run;
  UserDirectory directory;
  const std::string cut = "Bartholomew-Castella";
  // Refresh comes before Resolve, as in a real check; without it the directory would go on
  // answering from the file it read before.
  auto check = [&] {
    directory.Refresh(run.rt);
    return directory.Resolve(run.rt, cut);
  };
  EXPECT_EQ(check().name, cut);  // no NAMES.TMP yet
  run.fake.files.Put("NAMES.TMP", "Name: Bartholomew-Castellan, Leo\r\n");
  EXPECT_EQ(check().name, "Bartholomew-Castellan, Leo");
  // This text is as long as the one before, so the size cannot tell the two apart and the identity
  // has to differ by its modification time.
  run.fake.files.Put("NAMES.TMP", "Name: Bartholomew-Castellan, Ann\r\n");
  EXPECT_EQ(check().name, "Bartholomew-Castellan, Ann");
  run.fake.files.Put("NAMES.TMP", "Name: Bartholomew-Castellan, Ann\r\nName: " + cut + "\r\n");
  EXPECT_TRUE(check().ambiguous);
  run.fake.files.Fail(FileCall::kRead, "NAMES.TMP", ErrorCode::kDeviceIOError);
  // The new text is needed as well as the failure: with an unchanged file Refresh would keep what
  // it holds and not read at all. Here loading fails, the plain reading fails too, and the name
  // stays as it was.
  run.fake.files.Put("NAMES.TMP", "Name: Bartholomew-Castellan, Eve\r\n");
  EXPECT_EQ(check().name, cut);  // unreadable: as the plain reading
  EXPECT_EQ(run.rt.files.OpenCount(), 0);
}

// Within a check the file is identified once, however many names are
// looked up, and read only when it changed since the last check.
TEST(UserDirectory, IdentifiesTheFileOnceACheck) {
  TestRun run;
  run.fake.files.Put("NAMES.TMP", kNames);
  UserDirectory directory;
  const int before = run.fake.files.identify_calls;
  directory.Refresh(run.rt);
  // The first Refresh identifies the file itself and again in Load, and holds the directory if
  // both agree. The count is therefore measured here instead of being taken as one.
  const int first = run.fake.files.identify_calls - before;
  for (int i = 0; i < 100; ++i) directory.Resolve(run.rt, "Oakhurst, Tamsin Bar");
  EXPECT_EQ(run.fake.files.identify_calls - before, first);
  directory.Refresh(run.rt);
  // One more call is Refresh's own; reading the file again would have added Load's.
  EXPECT_EQ(run.fake.files.identify_calls - before, first + 1) << "unchanged: not read again";
  EXPECT_TRUE(run.trap.codes.empty());
}

TEST(ResolveFullName, ManyLookupsLeaveNoChannelOpen) {
  TestRun run;
  run.fake.files.Put("NAMES.TMP", kNames);
  for (int i = 0; i < 300; ++i) {
    // The two names leave the reading loop in different ways, one at the second candidate and the
    // other at the end of the file, and both must close the channel.
    ResolveFullName(run.rt, i % 2 ? "Oakhurst, Tamsin Bar" : "Nobody, At All Here.");
  }
  EXPECT_EQ(run.rt.files.OpenCount(), 0);
  EXPECT_EQ(run.fake.files.OpenHandles(), 0);
  EXPECT_TRUE(run.trap.codes.empty());
}

}  // namespace
}  // namespace korvel
