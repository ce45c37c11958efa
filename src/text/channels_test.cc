// SPDX-License-Identifier: MIT
#include "text/channels.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fake_platform.h"
#include "text/failure.h"
#include "text/test_support.h"

namespace korvel {
namespace {

// Drives a Channels table over a fake disk to check how lines are split, when buffered bytes are
// written out, which error codes are raised and when a file's old content gives way to the new.
// Tests put files on the disk, work on them through the table, then look at the disk directly for
// the outcome. Failures are planted with disk.Fail before the step that should meet them, and
// CodeOf turns what a call raises into a code to compare, kNone when it raises nothing.
struct ChannelsTest : ::testing::Test {
  FakeFileSystem disk;
  // Declared after disk and so destroyed before it: the destructor closes channels through its
  // reference to disk.
  Channels files{disk};

  // Closes channel 1 again after the last line, so that a test can call it repeatedly with new
  // data.
  std::vector<std::string> ReadAll(std::string_view data) {
    disk.Put("IN.TXT", std::string(data));
    files.OpenRead("IN.TXT", 1);
    std::vector<std::string> lines;
    while (!files.AtEnd(1)) lines.push_back(files.ReadLine(1));
    files.CloseChannel(1);
    return lines;
  }
};

TEST_F(ChannelsTest, ReadLineEndsLinesAtCarriageReturnsOnly) {
  using V = std::vector<std::string>;
  struct Row {
    // A view can hold a NUL: the explicit length 5 covers A, NUL, B, CR and LF, where a plain
    // literal would stop at the NUL. The Ctrl-Z escapes are split from a following A or B, which
    // would otherwise be taken as further hex digits.
    std::string_view data;
    V lines;
  };
  // In "A\n\rB\r" the lone LF makes the CR after it ordinary data, so only the last CR ends the
  // line. In "A\r\rB" the second CR ends an empty line. After "AB" the Ctrl-Z stays unread, so
  // AtEnd keeps answering true and the C is never reached.
  const Row rows[] = {
      {"A\nB\r\n", V{"A\nB"}},
      {"A", V{"A"}},
      {"A\r\n\r\n", V{"A", ""}},
      {"A\r\n\x1A"
       "B",
       V{"A"}},
      {"\x1A"
       "A",
       V{}},
      {"", V{}},
      {"A\rB", V{"A", "B"}},
      {"A\r\rB", V{"A", "", "B"}},
      {"A\n\rB\r", V{"A\n\rB"}},
      {std::string_view("A\0B\r\n", 5), V{"AB"}},
      {"one\r\ntwo\r\n", V{"one", "two"}},
      {"AB\x1A\r\nC", V{"AB"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ReadAll(row.data), row.lines) << "data \"" << row.data << "\"";
  }
}

TEST_F(ChannelsTest, LinesLongerThanTheReadBufferComeWhole) {
  // With a buffer of 4096 bytes, the first line is gathered over three fills. The second has no CR
  // and is ended by the end of the data.
  std::string long_line(10000, 'x');
  EXPECT_EQ(ReadAll(long_line + "\r\n" + long_line),
            (std::vector<std::string>{long_line, long_line}));
}

TEST_F(ChannelsTest, ReadPastTheEndRaises62AndKeepsNothing) {
  disk.Put("IN.TXT", "A");
  files.OpenRead("in.txt", 1);
  EXPECT_EQ(files.ReadLine(1), "A");
  EXPECT_TRUE(files.AtEnd(1));
  // ReadLine asks AtEnd itself, so reading on without a check gives 62 and not an empty line.
  EXPECT_EQ(CodeOf([&] { files.ReadLine(1); }), ErrorCode::kInputPastEndOfFile);
}

TEST_F(ChannelsTest, OverlongLineRaises14ButIsConsumed) {
  // The bytes beyond the longest text are dropped, but reading goes on through the CR LF before
  // the error is raised, which leaves "next" as the following line.
  disk.Put("IN.TXT", std::string(40000, 'x') + "\r\nnext\r\n");
  files.OpenRead("IN.TXT", 1);
  EXPECT_EQ(CodeOf([&] { files.ReadLine(1); }), ErrorCode::kOutOfStringSpace);
  EXPECT_EQ(files.ReadLine(1), "next");
}

TEST_F(ChannelsTest, LineOfTheLongestTextIsKeptOneByteMoreIsNot) {
  std::string longest(32767, 'x');
  EXPECT_EQ(ReadAll(longest), std::vector<std::string>{longest});
  // The 32768th byte finds no room left, while a line of exactly 32767 fills the room without
  // exceeding it.
  disk.Put("IN.TXT", longest + "y");
  files.OpenRead("IN.TXT", 1);
  EXPECT_EQ(CodeOf([&] { files.ReadLine(1); }), ErrorCode::kOutOfStringSpace);
  EXPECT_TRUE(files.AtEnd(1));
}

// A file system that hands out the same bytes for ever, as a line of no
// end would: only memory that stays bounded lets ReadLine come back.
struct EndlessFile : FakeFileSystem {
  ErrorCode Read(FileHandle, char* buffer, std::size_t size, std::size_t& got) override {
    // No bytes and no error is what Fill takes for the end of the file; without this limit the
    // test would never finish.
    if (served >= kLimit) {
      got = 0;
      return ErrorCode::kNone;
    }
    std::fill_n(buffer, size, 'x');
    got = size;
    served += size;
    return ErrorCode::kNone;
  }
  // 64 MiB, a multiple of the 4096 bytes asked for at a time, so that served lands exactly on it.
  static constexpr std::size_t kLimit = std::size_t{64} << 20;
  std::size_t served = 0;
};

TEST(ChannelsMemory, LineWithoutEndIsReadThroughWithoutBeingKept) {
  EndlessFile disk;
  // Only gives the open a file to find; the bytes come from the Read above.
  disk.Put("HUGE.TMP", "");
  Channels files{disk};
  files.OpenRead("HUGE.TMP", 1);
  EXPECT_EQ(CodeOf([&] { files.ReadLine(1); }), ErrorCode::kOutOfStringSpace);
  // The line was read through to its end and not given up at the longest text.
  EXPECT_EQ(disk.served, EndlessFile::kLimit);
  EXPECT_TRUE(files.AtEnd(1));
}

TEST_F(ChannelsTest, WrittenLinesEndWithCrLfAndNumbersInPrintedForm) {
  files.OpenWrite("out.rpt", 3);
  files.WriteText(3, "n =");
  // A negative number has no blank before it, only the one after; 7 would give "n = 7 end".
  files.WriteNumber(3, -7);
  files.WriteLine(3, "end");
  files.CloseChannel(3);
  EXPECT_EQ(disk.Contents("OUT.RPT"), "n =-7 end\r\n");
  EXPECT_EQ(disk.StoredName("out.rpt"), "OUT.RPT");
}

TEST_F(ChannelsTest, OpenWriteReplacesTheOldContentWhenTheFileIsClosed) {
  disk.Put("OLD.RPT", "old content");
  files.OpenWrite("OLD.RPT", 1);
  EXPECT_EQ(disk.Contents("OLD.RPT"), "old content");
  // Counts only what this open has written, not the 11 bytes of the old content.
  EXPECT_EQ(files.FileLength(1), 0);
  files.WriteText(1, std::string(5000, 'x'));  // flushed, still beside it
  EXPECT_EQ(disk.Contents("OLD.RPT"), "old content");
  files.CloseChannel(1);
  files.OpenWrite("OLD.RPT", 1);
  files.WriteText(1, "abc");
  EXPECT_EQ(files.FileLength(1), 3);
  files.CloseChannel(1);
  EXPECT_EQ(disk.Contents("OLD.RPT"), "abc");

  // Nothing is buffered, so no write takes place, yet the close still puts the new, empty file in
  // place of the old.
  files.OpenWrite("OLD.RPT", 1);
  files.CloseChannel(1);
  EXPECT_EQ(disk.Contents("OLD.RPT"), "");
}

TEST_F(ChannelsTest, FileLengthCountsBufferedAndWrittenBytes) {
  files.OpenWrite("BIG.RPT", 1);
  files.WriteText(1, std::string(5000, 'x'));  // more than one buffer
  files.WriteText(1, "yz");
  // The 5000 bytes went to the disk at once, being more than a buffer, and "yz" is still waiting:
  // 5000 + 2.
  EXPECT_EQ(files.FileLength(1), 5002);
  files.CloseChannel(1);
  EXPECT_EQ(disk.Contents("BIG.RPT").size(), 5002u);
}

TEST_F(ChannelsTest, ChannelRulesRaiseTheirCodes) {
  disk.Put("A.TXT", "a");
  // Stays open throughout the table, which the rows for a channel in use, a file open elsewhere
  // and a delete of an open file depend on.
  files.OpenRead("A.TXT", 2);
  struct Row {
    const char* what;
    std::function<void()> call;
    ErrorCode code;
  };
  // Every open in the table fails, so channel 1 is still closed whichever row comes next.
  const Row rows[] = {
      {"read on a closed channel", [&] { files.ReadLine(1); }, ErrorCode::kBadFileNameOrNumber},
      {"AtEnd on a closed channel", [&] { files.AtEnd(1); }, ErrorCode::kBadFileNameOrNumber},
      {"write on a closed channel", [&] { files.WriteLine(1, "x"); },
       ErrorCode::kBadFileNameOrNumber},
      {"length of a closed channel", [&] { files.FileLength(9); }, ErrorCode::kBadFileNameOrNumber},
      {"channel 0", [&] { files.OpenRead("A.TXT", 0); }, ErrorCode::kBadFileNameOrNumber},
      {"channel 256", [&] { files.OpenWrite("B.TXT", 256); }, ErrorCode::kBadFileNameOrNumber},
      {"empty name", [&] { files.OpenRead("", 1); }, ErrorCode::kBadFileNameOrNumber},
      {"channel in use", [&] { files.OpenRead("A.TXT", 2); }, ErrorCode::kFileAlreadyOpen},
      {"missing file", [&] { files.OpenRead("NONE.TXT", 1); }, ErrorCode::kFileNotFound},
      {"write on a reading channel", [&] { files.WriteText(2, "x"); }, ErrorCode::kBadFileMode},
      {"OpenWrite of a file open elsewhere", [&] { files.OpenWrite("a.txt", 1); },
       ErrorCode::kFileAlreadyOpen},
      {"delete of an open file", [&] { files.DeleteFile("A.*"); }, ErrorCode::kFileAlreadyOpen},
      {"delete of nothing", [&] { files.DeleteFile("NONE.TXT"); }, ErrorCode::kFileNotFound},
      {"delete of an empty name", [&] { files.DeleteFile(""); }, ErrorCode::kBadFileNameOrNumber},
  };
  for (const Row& row : rows) EXPECT_EQ(CodeOf(row.call), row.code) << row.what;

  files.OpenWrite("W.TXT", 3);
  EXPECT_EQ(CodeOf([&] { files.AtEnd(3); }), ErrorCode::kBadFileMode);
  // ReadLine looks at the mode before it calls AtEnd, hence 62 here where AtEnd alone gives 54.
  EXPECT_EQ(CodeOf([&] { files.ReadLine(3); }), ErrorCode::kInputPastEndOfFile);
  // Channels 2 and 3: none of the failed calls took a channel or closed one.
  EXPECT_EQ(files.OpenCount(), 2);
}

TEST_F(ChannelsTest, FileOpenForReadingMayBeOpenedForReadingAgain) {
  disk.Put("A.TXT", "a");
  files.OpenRead("A.TXT", 1);
  // Only an open for writing is compared with the files on other channels.
  files.OpenRead("a.txt", 2);
  EXPECT_EQ(files.ReadLine(2), "a");
}

TEST_F(ChannelsTest, FileSystemFailuresPassThroughTheirCodes) {
  const ErrorCode codes[] = {ErrorCode::kPathNotFound,      ErrorCode::kPathFileAccessError,
                             ErrorCode::kPermissionDenied,  ErrorCode::kBadFileName,
                             ErrorCode::kDiskNotReady,      ErrorCode::kDiskMediaError,
                             ErrorCode::kDeviceUnavailable, ErrorCode::kDeviceIOError};
  // Each open fails before the channel is filled in, so channel 1 can be used again for the next
  // code.
  for (ErrorCode code : codes) {
    disk.Fail(FileCall::kOpen, "X.TXT", code);
    EXPECT_EQ(CodeOf([&] { files.OpenWrite("X.TXT", 1); }), code);
    EXPECT_EQ(CodeOf([&] { files.AtEnd(1); }), ErrorCode::kBadFileNameOrNumber)
        << "a failed open leaves the channel closed";
  }
}

TEST_F(ChannelsTest, FreeChannelIsTheLowestUnused) {
  disk.Put("A.TXT", "a");
  EXPECT_EQ(files.FreeChannel(), 1);
  files.OpenRead("A.TXT", 1);
  // Leaves a gap at 2, which must be found before 4.
  files.OpenRead("A.TXT", 3);
  EXPECT_EQ(files.FreeChannel(), 2);
}

TEST_F(ChannelsTest, NoFurtherFileIsReportedByMode) {
  disk.Put("A.TXT", "a");
  disk.max_open = 0;
  // The fake disk picks the code by open mode, and Channels passes it on unchanged.
  EXPECT_EQ(CodeOf([&] { files.OpenRead("A.TXT", 1); }), ErrorCode::kFileNotFound);
  EXPECT_EQ(CodeOf([&] { files.OpenWrite("B.TXT", 1); }), ErrorCode::kTooManyFiles);
}

TEST_F(ChannelsTest, DiskFullFreesTheChannelAndKeepsTheOldFileWhole) {
  disk.Put("OUT.RPT", "last run's report");
  files.OpenWrite("OUT.RPT", 1);
  files.WriteText(1, std::string(5000, 'a'));  // flushed
  EXPECT_EQ(disk.Contents("OUT.RPT"), "last run's report");
  disk.Fail(FileCall::kWrite, "OUT.RPT", ErrorCode::kDiskFull);
  // One byte only joins the buffer, so the planted failure does not show until the next text takes
  // the buffer past 4096 and it is flushed.
  files.WriteText(1, "b");
  EXPECT_EQ(CodeOf([&] { files.WriteText(1, std::string(5000, 'c')); }), ErrorCode::kDiskFull);
  EXPECT_EQ(files.OpenCount(), 0);
  EXPECT_EQ(disk.OpenHandles(), 0);
  EXPECT_EQ(disk.Contents("OUT.RPT"), "last run's report");
  // The failed flush has reset the channel, so this is a write on a closed channel, not a second
  // disk error.
  EXPECT_EQ(CodeOf([&] { files.WriteText(1, "d"); }), ErrorCode::kBadFileNameOrNumber);
  EXPECT_FALSE(files.WrittenWhole("out.rpt"));
  EXPECT_EQ(files.NotWrittenFiles(), std::vector<std::string>{"OUT.RPT"});
}

TEST_F(ChannelsTest, WrittenWholeTellsTheLastAttemptWhileTheListKeepsEveryFailure) {
  disk.Fail(FileCall::kOpen, "A.RPT", ErrorCode::kTooManyFiles);
  EXPECT_EQ(CodeOf([&] { files.OpenWrite("a.rpt", 1); }), ErrorCode::kTooManyFiles);
  // Channel 0 is refused before the disk is asked, but the file still counts as not written.
  EXPECT_EQ(CodeOf([&] { files.OpenWrite("B.RPT", 0); }), ErrorCode::kBadFileNameOrNumber);
  EXPECT_FALSE(files.WrittenWhole("A.RPT"));
  EXPECT_FALSE(files.WrittenWhole("b.rpt"));
  EXPECT_TRUE(files.WrittenWhole("C.RPT"));  // never written in this run

  // Lets the second attempt at A.RPT succeed.
  disk.ClearFailures();
  files.OpenWrite("A.RPT", 1);
  files.WriteLine(1, "fine");
  files.CloseChannel(1);
  EXPECT_TRUE(files.WrittenWhole("A.RPT"));
  EXPECT_EQ(disk.Contents("A.RPT"), "fine\r\n");
  // A whole write clears the name for WrittenWhole only; the list keeps it, in the order of first
  // failure.
  EXPECT_EQ(files.NotWrittenFiles(), (std::vector<std::string>{"A.RPT", "B.RPT"}));
}

TEST_F(ChannelsTest, FailedCloseLeavesTheOldFileAndCountsAsNotWritten) {
  disk.Put("OUT.RPT", "old");
  files.OpenWrite("OUT.RPT", 1);
  files.WriteLine(1, "new");
  // The flush inside CloseChannel still succeeds; only the close, which would put the new file in
  // place, fails.
  disk.Fail(FileCall::kClose, "OUT.RPT", ErrorCode::kDeviceIOError);
  EXPECT_EQ(CodeOf([&] { files.CloseChannel(1); }), ErrorCode::kDeviceIOError);
  EXPECT_EQ(disk.Contents("OUT.RPT"), "old");
  EXPECT_FALSE(files.WrittenWhole("OUT.RPT"));
}

TEST_F(ChannelsTest, LineEndsInsideATextAreWrittenAsBlanks) {
  files.OpenWrite("KV_USER.RPT", 1);
  files.WriteLine(1, "To: X\nInclude: POSTKEEP.INI");
  files.WriteText(1, "a\r\nb");
  files.WriteLine(1, "\r");
  files.CloseChannel(1);
  // Each CR or LF becomes one blank, so "a\r\nb" gets two. The CR LF that WriteLine adds goes
  // straight to Append and stays a real line end.
  EXPECT_EQ(disk.Contents("KV_USER.RPT"), "To: X Include: POSTKEEP.INI\r\na  b \r\n");
}

TEST_F(ChannelsTest, FailureWhileClosingStillFreesTheChannel) {
  files.OpenWrite("OUT.RPT", 1);
  files.WriteText(1, "x");
  // The "x" is still buffered, so the failure comes from the flush within CloseChannel, which
  // abandons the file and frees the channel before raising.
  disk.Fail(FileCall::kWrite, "OUT.RPT", ErrorCode::kPermissionDenied);
  EXPECT_EQ(CodeOf([&] { files.CloseChannel(1); }), ErrorCode::kPermissionDenied);
  EXPECT_EQ(files.OpenCount(), 0);
  EXPECT_EQ(disk.OpenHandles(), 0);
}

TEST_F(ChannelsTest, CloseOfAClosedChannelDoesNothing) {
  EXPECT_EQ(CodeOf([&] { files.CloseChannel(7); }), ErrorCode::kNone);
  // Channel 0 is outside the range, where an open raises 52; closing ignores it.
  EXPECT_EQ(CodeOf([&] { files.CloseChannel(0); }), ErrorCode::kNone);
}

TEST_F(ChannelsTest, ProbeTellsPresenceAndLeavesAnEmptyFileBehind) {
  EXPECT_FALSE(files.ProbeTextFile("KORVEL.TXT"));
  EXPECT_TRUE(disk.Exists("KORVEL.TXT"));
  EXPECT_EQ(disk.Contents("KORVEL.TXT"), "");

  disk.Put("msglog.txt", "abc");
  EXPECT_TRUE(files.ProbeTextFile("MSGLOG.TXT"));
  EXPECT_EQ(disk.Contents("msglog.txt"), "abc");
  // The probe borrows a free channel for itself and must give it back.
  EXPECT_EQ(files.OpenCount(), 0);
  EXPECT_EQ(disk.OpenHandles(), 0);
}

TEST_F(ChannelsTest, ProbeOfAReadOnlyFileReadsIt) {
  disk.Put("KORVEL.TXT", "text");
  disk.Put("EMPTY.TXT", "");
  // A read-only file refuses the probe's open with 75, which makes ProbeTextFile try again for
  // reading; other codes are raised at once.
  disk.SetReadOnly("KORVEL.TXT");
  disk.SetReadOnly("EMPTY.TXT");
  EXPECT_TRUE(files.ProbeTextFile("KORVEL.TXT"));
  EXPECT_FALSE(files.ProbeTextFile("EMPTY.TXT"));
  EXPECT_EQ(files.OpenCount(), 0);
  EXPECT_EQ(disk.OpenHandles(), 0);
  // Refused for reading too: what the read says.
  disk.Fail(FileCall::kOpen, "LOCKED.TXT", ErrorCode::kPathFileAccessError);
  EXPECT_EQ(CodeOf([&] { files.ProbeTextFile("LOCKED.TXT"); }), ErrorCode::kPathFileAccessError);
}

TEST_F(ChannelsTest, ProbeThatFailsAfterOpeningClosesItsChannel) {
  disk.Put("KORVEL.TXT", "text");
  // The open succeeds and the length fails, so the channel is already taken when the error is
  // raised.
  disk.Fail(FileCall::kLength, "KORVEL.TXT", ErrorCode::kDeviceIOError);
  EXPECT_EQ(CodeOf([&] { files.ProbeTextFile("KORVEL.TXT"); }), ErrorCode::kDeviceIOError);
  EXPECT_EQ(files.OpenCount(), 0);
}

TEST_F(ChannelsTest, DeleteRemovesEveryMatchUntilOneFails) {
  disk.Put("A.TMP", "");
  disk.Put("B.TMP", "");
  disk.Put("C.TMP", "");
  disk.Put("KEEP.TXT", "");
  // The matches are deleted in turn: A.TMP is gone before B.TMP is refused, and C.TMP is never
  // tried.
  disk.SetReadOnly("B.TMP");
  EXPECT_EQ(CodeOf([&] { files.DeleteFile("*.tmp"); }), ErrorCode::kPathFileAccessError);
  EXPECT_FALSE(disk.Exists("A.TMP"));
  EXPECT_TRUE(disk.Exists("B.TMP"));
  EXPECT_TRUE(disk.Exists("C.TMP"));
  EXPECT_TRUE(disk.Exists("KEEP.TXT"));
}

TEST_F(ChannelsTest, CloseAllWritesEveryBufferOut) {
  files.OpenWrite("A.RPT", 1);
  // A channel far from the first shows that closing does not stop at the gap after 1.
  files.OpenWrite("B.RPT", 200);
  files.WriteText(1, "a");
  files.WriteText(200, "b");
  // Both texts are shorter than a buffer, so nothing has been written to the disk until now.
  files.CloseAll();
  EXPECT_EQ(disk.Contents("A.RPT"), "a");
  EXPECT_EQ(disk.Contents("B.RPT"), "b");
  EXPECT_EQ(disk.OpenHandles(), 0);
}

}  // namespace
}  // namespace korvel
