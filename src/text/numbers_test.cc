// SPDX-License-Identifier: MIT
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/failure.h"
#include "text/test_support.h"

namespace korvel {
namespace {

// Checks how integers become text, how text becomes a number and how a number is rounded to a
// width. The parsing and rounding tests walk tables whose rows pair an input with a result and an
// error code; CodeOf runs the call and yields the code to compare, so one loop serves both results
// and failures. A failing row prints its input, and the loop goes on to the next.
TEST(FormatNumber, SignPositionThenDigits) {
  EXPECT_EQ(FormatNumber(7), " 7");
  EXPECT_EQ(FormatNumber(-7), "-7");
  EXPECT_EQ(FormatNumber(0), " 0");
  EXPECT_EQ(FormatNumber(-32768), "-32768");
  EXPECT_EQ(FormatNumber(std::numeric_limits<std::int32_t>::min()), "-2147483648");
  EXPECT_EQ(FormatNumber(2147483647), " 2147483647");
}

// For a row with a code other than kNone, expected is only a filler and is not compared.
struct ParseRow {
  std::string_view text;
  double expected;
  ErrorCode code;
};

TEST(ParseNumber, ReadsAsBasicValDoes) {
  // Some rows traced: "2D-1" becomes the literal 2e-1. "123456789012345678999" keeps its first 18
  // digits and counts the other three as a scale, giving 123456789012345678e3. "&HFFFF" fits 16
  // bits and is read as signed, -1, while "&H10000" needs 17 and stays 65536. "2E3%" fails
  // although 2000 would fit, because a number with an exponent does not count as an integer.
  const ParseRow rows[] = {
      {"  42", 42, ErrorCode::kNone},
      {"\t\n42", 42, ErrorCode::kNone},
      {"1 234", 1234, ErrorCode::kNone},
      {"1,234", 1, ErrorCode::kNone},
      {"12abc", 12, ErrorCode::kNone},
      {"abc", 0, ErrorCode::kNone},
      {"", 0, ErrorCode::kNone},
      {"-3.5", -3.5, ErrorCode::kNone},
      {"- 3.5", -3.5, ErrorCode::kNone},
      {"+7", 7, ErrorCode::kNone},
      {"2E3", 2000, ErrorCode::kNone},
      {"2e3", 2000, ErrorCode::kNone},
      {"2D-1", 0.2, ErrorCode::kNone},
      {"2E", 2, ErrorCode::kNone},
      {"2E+", 2, ErrorCode::kNone},
      {"1.2.3", 1.2, ErrorCode::kNone},
      {"12-3", 12, ErrorCode::kNone},
      {".5", 0.5, ErrorCode::kNone},
      {".", 0, ErrorCode::kNone},
      {"0007", 7, ErrorCode::kNone},
      {"1\r\n2", 12, ErrorCode::kNone},
      {"&H1F", 31, ErrorCode::kNone},
      {"&h1f", 31, ErrorCode::kNone},
      {"&HFFFF", -1, ErrorCode::kNone},
      {"&H8000", -32768, ErrorCode::kNone},
      {"&H10000", 65536, ErrorCode::kNone},
      {"&HFFFFFFFF", -1, ErrorCode::kNone},
      {"&H 1F", 0, ErrorCode::kNone},
      {"&O17", 15, ErrorCode::kNone},
      {"&17", 15, ErrorCode::kNone},
      {"&18", 1, ErrorCode::kNone},
      {"&H1FFFFFFFF", 0, ErrorCode::kOverflow},
      {"12%", 12, ErrorCode::kNone},
      {"12 %", 12, ErrorCode::kNone},
      {"12.5%", 0, ErrorCode::kTypeMismatch},
      {"2E3%", 0, ErrorCode::kTypeMismatch},
      {"40000%", 0, ErrorCode::kTypeMismatch},
      {"-32768%", -32768, ErrorCode::kNone},
      {"40000&", 40000, ErrorCode::kNone},
      {"3000000000&", 0, ErrorCode::kTypeMismatch},
      {"1.5&", 0, ErrorCode::kTypeMismatch},
      {"&HFFFF%", -1, ErrorCode::kNone},
      {"&H10000%", 0, ErrorCode::kTypeMismatch},
      {"2.5#", 2.5, ErrorCode::kNone},
      {"2.5!", 2.5, ErrorCode::kNone},
      {"12$", 12, ErrorCode::kNone},
      {"1E10", 1e10, ErrorCode::kNone},
      {"123456789012345678999", 123456789012345678000.0, ErrorCode::kNone},
  };
  for (const ParseRow& row : rows) {
    double value = -999;
    ErrorCode code = CodeOf([&] { value = ParseNumber(row.text); });
    EXPECT_EQ(code, row.code) << "text \"" << row.text << "\"";
    if (row.code == ErrorCode::kNone) {
      // Compared with a tolerance of a few units in the last place, as results like 0.2 have no
      // exact binary form.
      EXPECT_DOUBLE_EQ(value, row.expected) << "text \"" << row.text << "\"";
    }
  }
}

TEST(ParseNumber, HugeExponentsGoToInfinityOrZero) {
  // Exponent digits stop counting once the value reaches 100000: here six nines are kept, and
  // 1e999999 is still far beyond a double. The cap keeps the exponent from overflowing, while the
  // digits left over are still consumed.
  EXPECT_TRUE(std::isinf(ParseNumber("1E99999999")));
  EXPECT_EQ(ParseNumber("1E-99999999"), 0);
}

// A 32-bit expected is enough for the widths the table uses, k16 and k32.
struct RoundRow {
  double value;
  IntWidth width;
  std::int32_t expected;
  ErrorCode code;
};

TEST(RoundToInteger, HalvesGoToEvenAndRangeIsChecked) {
  // The range is checked after rounding, which decides the rows at the edges: 32767.5 goes to the
  // even 32768 and overflows, while -32768.5 goes to the even -32768 and fits. NaN fails each
  // comparison, so it counts as not fitting.
  const RoundRow rows[] = {
      {2.5, IntWidth::k16, 2, ErrorCode::kNone},
      {3.5, IntWidth::k16, 4, ErrorCode::kNone},
      {-2.5, IntWidth::k16, -2, ErrorCode::kNone},
      {-0.5, IntWidth::k16, 0, ErrorCode::kNone},
      {12.5, IntWidth::k32, 12, ErrorCode::kNone},
      {13.5, IntWidth::k32, 14, ErrorCode::kNone},
      {0.4, IntWidth::k32, 0, ErrorCode::kNone},
      {2.6, IntWidth::k32, 3, ErrorCode::kNone},
      {32767.4, IntWidth::k16, 32767, ErrorCode::kNone},
      {32767.5, IntWidth::k16, 0, ErrorCode::kOverflow},
      {-32768.5, IntWidth::k16, -32768, ErrorCode::kNone},
      {-32769, IntWidth::k16, 0, ErrorCode::kOverflow},
      {32768, IntWidth::k32, 32768, ErrorCode::kNone},
      {2147483647.4, IntWidth::k32, 2147483647, ErrorCode::kNone},
      {2147483647.5, IntWidth::k32, 0, ErrorCode::kOverflow},
      {-2147483648.0, IntWidth::k32, std::numeric_limits<std::int32_t>::min(), ErrorCode::kNone},
      {1e10, IntWidth::k32, 0, ErrorCode::kOverflow},
      {std::numeric_limits<double>::infinity(), IntWidth::k32, 0, ErrorCode::kOverflow},
      {std::numeric_limits<double>::quiet_NaN(), IntWidth::k32, 0, ErrorCode::kOverflow},
  };
  for (const RoundRow& row : rows) {
    std::int32_t value = -999;
    ErrorCode code = CodeOf([&] { value = RoundToInteger(row.value, row.width); });
    EXPECT_EQ(code, row.code) << "value " << row.value;
    // On overflow the exception leaves before the assignment, so the -999 must still be there: the
    // destination keeps its old value.
    EXPECT_EQ(value, row.code == ErrorCode::kNone ? row.expected : -999) << "value " << row.value;
  }
}

}  // namespace
}  // namespace korvel
