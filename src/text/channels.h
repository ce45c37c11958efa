// SPDX-License-Identifier: MIT
#ifndef KORVEL_TEXT_CHANNELS_H_
#define KORVEL_TEXT_CHANNELS_H_

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace korvel {

// The table of file channels, numbered 1 to 255, and the line files read
// and written on them. Every operation raises its error code on failure and
// leaves its destination as it was.
//
// Lines read end at CR; a LF right after the CR is consumed with it, a LF
// anywhere else (and a CR right after such a LF) is part of the line. NUL
// bytes are dropped. A Ctrl-Z byte (26) ends the data for good. Lines
// written end with CR LF.
class Channels {
 public:
  static constexpr int kMaxChannel = 255;

  explicit Channels(FileSystem& files) : files_(files) {}
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // The lowest channel no file uses. 67 when all are in use.
  int FreeChannel() const;

  // Opens an existing file for reading. 52 for an empty name or a channel
  // outside 1 to 255, 55 for a channel in use, then what the file system
  // reports (53 missing, 76 no such directory, 75 or 70 refused, 64 a bad
  // name, 53 no more files).
  void OpenRead(std::string_view name, int channel);
  // Opens a file for writing, creating it when missing. What is written
  // goes to a new file beside it, which takes the file's place at the
  // close: the old content is replaced whole, or, when a write or the close
  // fails, kept whole. As OpenRead, but 55 also when the file is open on
  // another channel, 75 for a read-only file, and 67 when no more files may
  // be opened.
  void OpenWrite(std::string_view name, int channel);

  // Whether the file exists and holds at least one byte. A missing file is
  // created with length 0, and an empty one stays: the caller deletes it.
  // A file that may be read but not written is probed by reading it.
  // Raises what opening it for reading and writing raises, or, where that
  // is refused (75), what opening it for reading raises.
  bool ProbeTextFile(std::string_view name);

  // The length of the open file in bytes; for a file open for writing, what
  // has been written so far. 52 when the channel is not open.
  std::int32_t FileLength(int channel);

  // The next line. 62 when nothing is left or the channel is open for
  // writing; 52 when it is not open. The second form puts it into `line`,
  // reusing its storage: the form for reading loops.
  std::string ReadLine(int channel);
  void ReadLine(int channel, std::string& line);
  // True when no byte is left, or a Ctrl-Z is next. 54 for a channel open
  // for writing, 52 for one not open.
  bool AtEnd(int channel);

  // Write the text, the number in printed form ("-7 ", " 7 "), or the text
  // and CR LF. A CR or LF inside the text is written as a blank, so that a
  // value never makes a line of its own. 54 for a channel open for
  // reading, 52 for one not open. A failing write (61 disk full, 70, 75)
  // frees the channel and throws away what it wrote: the file stays as it
  // was before the open.
  void WriteText(int channel, std::string_view text);
  void WriteNumber(int channel, std::int64_t value);
  void WriteLine(int channel, std::string_view text);

  // Writes out what is buffered and closes the file. A channel that is not
  // open is ignored.
  void CloseChannel(int channel);
  // Closes every channel, ignoring failures: the end of a run.
  void CloseAll();

  // Deletes every ordinary file that matches `name` ("*" and "?" allowed),
  // one after the other. 53 when none matches, 55 when a match is open on
  // a channel, 75 when one is read-only; files deleted before a failure
  // stay deleted. 52 for an empty name.
  void DeleteFile(std::string_view name);

  int OpenCount() const;

  // The identity of the file `name` stands for, to tell whether it has
  // changed since it was read. Raises what the file system reports (53
  // when there is no such file, 76 for a missing directory).
  FileIdentity Identify(std::string_view name);

  // False when the last attempt to write the file of this name (in any
  // case) failed: its open, a write or its close. True for a file written
  // whole, and for one not written in this run.
  bool WrittenWhole(std::string_view name) const;
  // Every file, in capitals, that failed to be written whole at least once
  // in this run, in the order of the first failure.
  const std::vector<std::string>& NotWrittenFiles() const { return not_written_; }

 private:
  enum class Mode { kClosed, kRead, kWrite, kProbe };
  struct Channel {
    Mode mode = Mode::kClosed;
    std::string name;  // as opened, in capitals
    std::string full_name;
    FileHandle handle = -1;
    std::string buffer;
    std::size_t read_position = 0;  // into buffer
    std::string line;               // where ReadLine builds a line
    bool source_exhausted = false;  // nothing more to read from the file
  };

  Channel& Open(int channel);  // 52 unless open
  void CheckNewChannel(std::string_view name, int channel) const;
  void OpenAs(std::string_view name, int channel, OpenMode open_mode, Mode mode);
  bool Fill(Channel& file);  // a byte is buffered; false at the end
  void Flush(Channel& file);
  void Discard(Channel& file);
  void Append(int channel, std::string_view bytes);
  void NotWritten(const std::string& name);

  FileSystem& files_;
  std::array<Channel, kMaxChannel + 1> channels_;  // [0] unused
  std::set<std::string> failed_;                   // see WrittenWhole
  std::vector<std::string> not_written_;
};

}  // namespace korvel

#endif  // KORVEL_TEXT_CHANNELS_H_
