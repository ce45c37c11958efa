// SPDX-License-Identifier: MIT
// ReadLine and AtEnd over any bytes, with a read fault injected at any
// call: the reading loop ends, no line is longer than a text, and without a
// fault the lines are those of the rules (CR ends a line and takes a LF
// after it along, NUL is dropped, Ctrl-Z ends the data).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "text/channels.h"
#include "text/failure.h"
#include "text/text_ops.h"

using namespace korvel;

namespace {

// The fake file system, with the n-th read failing.
class FaultyReads : public FakeFileSystem {
 public:
  ErrorCode Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& got) override {
    if (++reads_ == fail_at_) return code_;
    return FakeFileSystem::Read(handle, buffer, size, got);
  }
  int fail_at_ = 0;
  ErrorCode code_ = ErrorCode::kDeviceIOError;

 private:
  int reads_ = 0;
};

std::vector<std::string> ReferenceLines(std::string_view data) {
  std::vector<std::string> lines;
  std::size_t end = data.find('\x1a');
  if (end != std::string_view::npos) data = data.substr(0, end);
  std::size_t i = 0;
  while (i < data.size()) {
    std::string line;
    bool after_lone_lf = false;
    while (i < data.size()) {
      char c = data[i++];
      if (c == '\0') continue;
      if (c == '\r' && !after_lone_lf) {
        if (i < data.size() && data[i] == '\n') ++i;
        break;
      }
      after_lone_lf = c == '\n';
      line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  FaultyReads disk;
  disk.fail_at_ = input.ConsumeIntegralInRange<int>(0, 8);
  disk.code_ = input.PickValueInArray(
      {ErrorCode::kDeviceIOError, ErrorCode::kDiskNotReady, ErrorCode::kPermissionDenied});
  std::string bytes = input.ConsumeRemainingBytesAsString();
  disk.Put("LISTING.TMP", bytes);
  Channels files(disk);
  files.OpenRead("LISTING.TMP", 1);
  std::vector<std::string> lines;
  bool failed = false;
  // Every pass reads at least one byte or fails, so the loop is bounded.
  for (std::size_t passes = 0;; ++passes) {
    fuzz::Require(passes <= bytes.size() + 10, "the reading loop does not end");
    try {
      if (files.AtEnd(1)) break;
      std::string line = files.ReadLine(1);
      fuzz::Require(line.size() <= kMaxTextLength, "a line longer than a text");
      lines.push_back(line);
    } catch (const Failure& failure) {
      failed = true;
      if (failure.code == ErrorCode::kOutOfStringSpace) continue;
      break;
    }
  }
  files.CloseChannel(1);
  fuzz::Require(disk.OpenHandles() == 0, "a file was left open");
  if (!failed) fuzz::Require(lines == ReferenceLines(bytes), "lines differ from the rules");
  return 0;
}
