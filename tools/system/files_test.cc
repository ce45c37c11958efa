// SPDX-License-Identifier: MIT
#include "system/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/text.h"

namespace korvel::tools::system {
namespace {

// A file read line by line in blocks gives the lines its whole text gives:
// lines that cross a block's end, CR LF ends, a last line without one.
TEST(ReadLinesOf, GivesTheLinesOfTheWholeText) {
  std::string long_line(70000, 'x');
  const std::string texts[] = {
      "",
      "one\n",
      "one\r\ntwo\r\n\r\nlast without an end\r",
      std::string(65535, 'a') + "\r\n" + long_line + "\nafter\n" + long_line,
  };
  char path[] = "/tmp/korvel-lines-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  Descriptor file(fd);
  for (const std::string& text : texts) {
    ASSERT_EQ(ftruncate(fd, 0), 0);
    ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    std::vector<std::pair<std::string, std::size_t>> whole, read;
    EachLine(text, [&](std::string_view line, std::size_t n) { whole.emplace_back(line, n); });
    std::string problem;
    for (int twice = 0; twice < 2; ++twice) {  // from the start each time
      read.clear();
      EXPECT_TRUE(ReadLinesOf(
          fd, path, [&](std::string_view line, std::size_t n) { read.emplace_back(line, n); },
          problem));
      EXPECT_EQ(read, whole) << text.size();
    }
    std::string bytes;
    EXPECT_TRUE(ReadAllOf(fd, path, bytes, problem));
    EXPECT_EQ(bytes, text);
  }
}

}  // namespace
}  // namespace korvel::tools::system
