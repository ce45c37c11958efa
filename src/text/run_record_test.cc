// SPDX-License-Identifier: MIT
#include "text/run_record.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "text/json_out.h"

namespace korvel {
namespace {

// Checks the JSON writer by itself, then the run record built on it, by comparing text with what
// the fakes hold. The record tests call RunRecord in the order a run would and read the document
// back from the fake files once it is committed. Recording begins a record and finishes it, and
// Warning gives a delivered message that a test can alter. The last test makes creating and
// committing fail in turn, to show that no partial document appears. Field order and spacing are
// part of what is compared, so a change to either shows here.
TEST(JsonOut, QuotesWhatJsonMustAndKeepsUtf8) {
  struct Row {
    std::string_view text, quoted;
  } rows[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\r\n", "\"tab\\there\\r\\n\""},
      {std::string_view("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {"Gr\xC3\xBC\xC3\x9F", "\"Gr\xC3\xBC\xC3\x9F\""},  // UTF-8 stays
      {"\xFF\xFEx", "\"\xEF\xBF\xBD\xEF\xBF\xBDx\""},    // no UTF-8: U+FFFD a byte
  };
  // Byte 0x7f is expected escaped like the control characters below 0x20, although JSON itself
  // would allow it bare.
  for (const Row& row : rows) EXPECT_EQ(JsonOut::Quoted(row.text), row.quoted) << row.text;
}

TEST(JsonOut, PlacesCommasAndTurnsCodePage437IntoUtf8) {
  FakeOutsideFiles outside;
  std::string problem;
  {
    auto file = outside.Create("doc.json", problem);
    {
      // The inner block ends the writer before the commit. No Flush is called, so the expected
      // text relies on the writer having handed everything over by the time it is destroyed.
      JsonOut out(*file);
      out.BeginObject().Key("a").BeginArray().Number(1).Number(-2).BeginObject().EndObject();
      // Byte 0x81 is u with diaeresis in code page 437 and becomes the two bytes C3 BC.
      out.EndArray().Key("b").Dos("M\x81LLER").Key("c").Null().Key("d").Bool(false);
      out.Key("e").Real(1.5, 3).EndObject();
    }
    ASSERT_TRUE(file->Commit(problem));
  }
  EXPECT_EQ(outside.files["doc.json"],
            "{\"a\":[1,-2,{}],\"b\":\"M\xC3\xBCLLER\",\"c\":null,\"d\":false,\"e\":1.500}\n");
}

// The fakes are declared before the record and so outlive it; the record keeps a pointer to the
// clock and a file made by outside.
struct Recording {
  FakeOutsideFiles outside;
  FakeClock clock;
  RunRecord record;
  std::string problem;
  Recording() {
    EXPECT_TRUE(record.Begin(outside, "run.json", clock, "host", "/work", "", problem));
  }
  std::string Finish(const std::vector<CheckKind>& asked) {
    // The extra field shows that a caller can still add to the object between Trailer and Finish.
    record.Trailer(asked).Key("end").Bool(true);
    EXPECT_TRUE(record.Finish(problem)) << problem;
    return outside.files["run.json"];
  }
};

RecordedMessage Warning(std::string to) {
  RecordedMessage m;
  m.to = {std::move(to)};
  m.file = "KV_USER.RPT";
  m.submitted = true;
  m.import_status = 0;
  return m;
}

// The order the checks call in becomes one document: each warning in its
// row, the report in its check, an asked check never come to listed as
// not made, and the run's end after the checks.
TEST(RunRecord, StreamsChecksRowsAndMessagesIntoOneDocument) {
  Recording r;
  r.record.BeginCheck(CheckKind::kSize, {.kilobytes = 100}, "MESSAGE.TMP");
  // Never given a full name, so the listed name is expected in both fields.
  r.record.Row("SMALL", 10, false);
  // The listed name is exactly 20 characters, cut from the longer one that RowFullName supplies
  // next.
  r.record.Row("BIG NAME CUT AT TWEN", 200000, true);
  r.record.RowFullName("BIG NAME CUT AT TWENTY", false);
  r.record.Message(Warning("BIG NAME CUT AT TWENTY"));
  RecordedMessage report;
  report.report = true;
  report.to = {"ADMIN"};
  report.file = "ADMIN.RPT";
  report.attachment = "MAILBOX.RPT";
  report.submitted = true;
  // Status 5 is not one of the two that count as delivered, so the report is submitted yet
  // "delivered" is false.
  report.import_status = 5;
  r.record.Message(report);
  r.record.EndCheck(true, 1);
  r.record.Refused(CheckKind::kMessageLog, {.days = "0"}, "its days are 0 or not set");
  // The trash check is asked for but neither begun nor refused, so Trailer adds it. The 0.250
  // seconds are the difference between the clock readings in Begin and Trailer.
  EXPECT_EQ(
      r.Finish({CheckKind::kSize, CheckKind::kMessageLog, CheckKind::kTrash}),
      "{\"format\":\"korvel-run-record\",\"version\":1,\"started\":\"2026-12-23T02:30:00+01:00\","
      "\"host\":\"host\",\"directory\":\"/work\",\"dry_run\":false,\"checks\":["
      "{\"check\":\"mailbox size\",\"switch\":\"/ALL\",\"limit\":{\"kilobytes\":100},"
      "\"listing\":\"MESSAGE.TMP\",\"rows\":["
      "{\"name\":\"SMALL\",\"full_name\":\"SMALL\",\"bytes\":10,\"over\":false},"
      "{\"name\":\"BIG NAME CUT AT TWEN\",\"full_name\":\"BIG NAME CUT AT TWENTY\","
      "\"bytes\":200000,\"over\":true,\"warning\":{\"to\":[\"BIG NAME CUT AT TWENTY\"],"
      "\"file\":\"KV_USER.RPT\",\"attachment\":null,\"submitted\":true,\"import_status\":0,"
      "\"delivered\":true}}],"
      "\"report\":{\"to\":[\"ADMIN\"],\"file\":\"ADMIN.RPT\",\"attachment\":\"MAILBOX.RPT\","
      "\"submitted\":true,\"import_status\":5,\"delivered\":false},\"over\":1,\"made\":true},"
      "{\"check\":\"message log\",\"switch\":\"/M\",\"limit\":{\"days\":\"0\"},\"made\":false,"
      "\"not_made_because\":\"its days are 0 or not set\"},"
      "{\"check\":\"trash\",\"switch\":\"/T\",\"limit\":null,\"made\":false,"
      "\"not_made_because\":\"the run ended before it\"}],"
      "\"ended\":\"2026-12-23T02:30:00+01:00\",\"duration_seconds\":0.250,\"end\":true}\n");
}

TEST(RunRecord, AnAmbiguousNameAndAWithheldLimitAreNoGuess) {
  Recording r;
  // The days are set as well as withheld, to show that the 7 does not reach the document.
  r.record.BeginCheck(CheckKind::kTrash, {.days = "7", .withheld = true}, "TRASHLOG.TMP");
  r.record.Row("SMITH", 4, true);
  // The name equals the listed one, yet being ambiguous it must come out as null.
  r.record.RowFullName("SMITH", true);
  r.record.EndCheck(false, 1);  // the run ended in the rows: no report
  const std::string document = r.Finish({CheckKind::kTrash});
  EXPECT_NE(document.find("\"limit\":null,\"listing\":\"TRASHLOG.TMP\""), std::string::npos);
  EXPECT_NE(document.find("{\"name\":\"SMITH\",\"full_name\":null,\"ambiguous\":true,"
                          "\"old_messages\":4,\"over\":true}],\"over\":1,\"made\":false}"),
            std::string::npos)
      << document;
}

// What IMPORT answered is recorded as it happened: held back is neither
// sent nor failed, the pace not kept is still delivered, and what IMPORT
// said stands beside it, each line JSON whatever its bytes.
TEST(RunRecord, AWarningIsRecordedAsImportAnsweredIt) {
  // Each expected fragment runs to the closing brace, so a stray key fails too: status 2 must not
  // bring "pace_kept", nor status 3 "held_back".
  struct Row {
    int status;
    std::vector<std::string> said;
    std::string recorded;
  } rows[] = {
      {2, {}, "\"import_status\":2,\"delivered\":false,\"held_back\":true}"},
      {3, {}, "\"import_status\":3,\"delivered\":true,\"pace_kept\":false}"},
      {1,
       {"IMPORT: not delivered to tam: over quota", std::string("cp437 \x8e\x1b", 8)},
       "\"import_status\":1,\"delivered\":false,\"said\":[\"IMPORT: not delivered to tam: "
       "over quota\",\"cp437 \xc3\x84\\u001b\"]}"},
  };
  // In the last case 0x8e is no UTF-8, so that line is read as code page 437 and gives C3 84,
  // while 0x1b is escaped. The line before it passes as UTF-8.
  for (const Row& row : rows) {
    // A finished record is inactive, so each case needs its own.
    Recording r;
    r.record.BeginCheck(CheckKind::kSize, {.kilobytes = 100}, "MESSAGE.TMP");
    r.record.Row("TAM", 200000, true);
    RecordedMessage warning = Warning("TAM");
    warning.import_status = row.status;
    warning.said = row.said;
    r.record.Message(warning);
    r.record.EndCheck(false, 1);
    const std::string document = r.Finish({CheckKind::kSize});
    EXPECT_NE(document.find(row.recorded), std::string::npos) << document;
  }
}

TEST(RunRecord, NothingIsPutInPlaceUnlessItsFileIsWrittenWhole) {
  FakeOutsideFiles outside;
  FakeClock clock;
  std::string problem;
  {
    RunRecord record;
    outside.fail_create = "*";
    EXPECT_FALSE(record.Begin(outside, "run.json", clock, "", "", "", problem));
    EXPECT_EQ(problem, "run.json: Permission denied");
    EXPECT_FALSE(record.active());
    record.Row("IGNORED", 1, true);  // inactive: nothing happens
  }
  // Creation works again from here, so that the commit is what fails.
  outside.fail_create.clear();
  outside.fail_commit = "*";
  {
    RunRecord record;
    ASSERT_TRUE(record.Begin(outside, "run.json", clock, "", "", "", problem));
    // Closes the checks although none was begun, so the document is complete and the commit alone
    // is at fault.
    record.Trailer({});
    EXPECT_FALSE(record.Finish(problem));
    EXPECT_EQ(problem, "run.json: No space left on device");
  }
  EXPECT_TRUE(outside.files.empty());
  // A record begun and never finished (a crash) leaves nothing either.
  outside.fail_commit.clear();
  {
    // Destroyed without Finish, so Commit is never reached.
    RunRecord record;
    ASSERT_TRUE(record.Begin(outside, "run.json", clock, "", "", "", problem));
  }
  EXPECT_TRUE(outside.files.empty());
  // The two are the failed commit and the abandoned record; the refused creation made no file to
  // count.
  EXPECT_EQ(outside.uncommitted, 2);
}

}  // namespace
}  // namespace korvel
