// SPDX-License-Identifier: MIT
#include "text/console.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "text/failure.h"

namespace korvel {
namespace {

// Runs a Console against a fake device and compares the exact bytes that reach it, in places also
// the column counted. Each test gets a fresh pair, so it starts in column 1 with debug mode off,
// and output counts as redirected until a test sets screen. The device is declared before the
// console because the console keeps a reference to it.
struct ConsoleTest : ::testing::Test {
  FakeConsole device;
  Console console{device};
};

TEST_F(ConsoleTest, PrintNumberWritesSignDigitsAndOneBlank) {
  console.PrintNumber(7);
  console.PrintNumber(-7);
  console.PrintNumber(0, LineEnd::kYes);
  EXPECT_EQ(device.output, " 7 -7  0 \r\n");
}

TEST_F(ConsoleTest, ErrorNumberLineHasTwoBlanksBeforeAndOneAfter) {
  console.PrintText("Error, Error number is ");
  // The first of the two blanks ends the text before; the second is the sign position of 53.
  console.PrintNumber(53, LineEnd::kYes);
  EXPECT_EQ(device.output, "Error, Error number is  53 \r\n");
}

TEST_F(ConsoleTest, ItemThatDoesNotFitStartsANewLine) {
  console.PrintText(std::string(59, 'a'));  // cursor in column 60
  // Columns 60 to 80 leave 21 places, too few for 30, so the item starts a row and the cursor ends
  // at 1 + 30 = 31.
  console.PrintText(std::string(30, 'b'));
  EXPECT_EQ(device.output, std::string(59, 'a') + "\r\n" + std::string(30, 'b'));
  EXPECT_EQ(console.column(), 31);
}

TEST_F(ConsoleTest, ItemThatEndsInColumnEightyStaysOnTheRow) {
  console.PrintText(std::string(59, 'a'));
  console.PrintText(std::string(21, 'b'));
  EXPECT_EQ(device.output, std::string(59, 'a') + std::string(21, 'b'));
  EXPECT_EQ(console.column(), 81);
}

TEST_F(ConsoleTest, LineEndAfterAFullRowAddsNoEmptyRow) {
  console.PrintText(std::string(80, 'a'));
  // An empty item writes nothing and leaves column 81 as it is, so only PrintLine's own line end
  // goes out.
  console.PrintLine("");
  console.PrintLine("next");
  EXPECT_EQ(device.output, std::string(80, 'a') + "\r\nnext\r\n");
}

TEST_F(ConsoleTest, TextAfterAFullRowStartsTheNextRow) {
  console.PrintText(std::string(80, 'a'));
  // No place is left, so the fit rule and not the margin writes this CR LF, which is why
  // redirected output gets it too.
  console.PrintLine("b");
  EXPECT_EQ(device.output, std::string(80, 'a') + "\r\nb\r\n");
}

TEST_F(ConsoleTest, RedirectedOutputDoesNotWrapLongItems) {
  console.PrintLine(std::string(100, 'a'));
  EXPECT_EQ(device.output, std::string(100, 'a') + "\r\n");
}

TEST_F(ConsoleTest, ScreenWrapsLongItemsAtTheMargin) {
  device.screen = true;
  console.PrintLine(std::string(100, 'a'));
  EXPECT_EQ(device.output, std::string(80, 'a') + "\r\n" + std::string(20, 'a') + "\r\n");
}

TEST_F(ConsoleTest, ScreenWrapOfExactlyEightyAddsNoEmptyRow) {
  device.screen = true;
  console.PrintLine(std::string(80, 'a'));
  console.PrintText(std::string(80, 'b'));
  console.PrintText("c");
  EXPECT_EQ(device.output, std::string(80, 'a') + "\r\n" + std::string(80, 'b') + "\r\nc");
}

TEST_F(ConsoleTest, RedirectedColumnIsCountedAfterALongItem) {
  console.PrintText(std::string(100, 'a'));  // column 21 of the second row
  console.PrintText(std::string(60, 'b'));   // fits up to column 80
  console.PrintText("c");                    // does not
  EXPECT_EQ(device.output, std::string(100, 'a') + std::string(60, 'b') + "\r\nc");
}

TEST_F(ConsoleTest, TracePrintShowsOnlyInDebugMode) {
  console.TracePrint("hidden");
  console.debug_mode = true;
  console.TracePrint("shown");
  EXPECT_EQ(device.output, "shown\r\n");
}

TEST_F(ConsoleTest, ClearScreenReturnsToColumnOne) {
  console.PrintText("abc");
  console.ClearScreen();
  // 80 characters fit only from column 1; a column left at 4 would put a CR LF before them.
  console.PrintText(std::string(80, 'x'));
  EXPECT_EQ(device.transcript, "abc{clear}" + std::string(80, 'x'));
}

TEST_F(ConsoleTest, WaitForKeyConsumesOneKey) {
  device.keys = 2;
  console.WaitForKey();
  EXPECT_EQ(device.keys, 1);
}

TEST_F(ConsoleTest, WaitForKeyAtEndOfInputEndsTheRun) {
  EXPECT_THROW(console.WaitForKey(), EndOfRun);
}

}  // namespace
}  // namespace korvel
